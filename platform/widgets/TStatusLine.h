#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

#include "kxplatform_export.h"

class QLabel;

namespace kx {

// One clause of a status line.
struct KXPLATFORM_EXPORT StatusPart {
    enum class Tone { Normal,
                      Warning }; // drawn in the warning colour
    QString text;
    Tone tone = Tone::Normal;
    // Set: the clause is a link; a click on it (or Enter on it, reached with Tab) runs this.
    std::function<void()> onClick;
};

// The line along the bottom of a window that says what its last command did: clauses joined by
// "，" ("共 201 行，借方合计 …，贷方合计 …"), each plain, in the warning colour or a link. The
// text can be selected and copied.
class KXPLATFORM_EXPORT TStatusLine : public QFrame {
    Q_OBJECT
public:
    static const QString kJoiner; // "，"

    explicit TStatusLine(QWidget* parent = nullptr);
    ~TStatusLine() override;

    const std::vector<StatusPart>& parts() const { return parts_; }
    void setParts(std::vector<StatusPart> parts);
    // One plain clause; an empty text clears the line.
    void setText(const QString& text, StatusPart::Tone tone = StatusPart::Tone::Normal);
    void clear() { setParts({}); }
    // The clauses as plain text, joined.
    QString text() const;

    // Runs the handler of clause index, as a click on its link does; nothing for a clause
    // without one.
    void clickPart(int index);

    // The label the clauses are shown in (rich text).
    QLabel* label() const { return label_; }

private:
    void render();

    std::vector<StatusPart> parts_;
    QLabel* label_;
};

} // namespace kx
