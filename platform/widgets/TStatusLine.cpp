#include "platform/widgets/TStatusLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

namespace kx {

const QString TStatusLine::kJoiner = QStringLiteral("，");

namespace {
const QString kLinkPrefix = QStringLiteral("part:");
// Dark enough to read on the button face, and not the link colour.
const QString kWarningColour = QStringLiteral("#b00000");
} // namespace

TStatusLine::TStatusLine(QWidget* parent) : QFrame(parent), label_(new QLabel(this))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label_);
    label_->setObjectName(QStringLiteral("statusText"));
    label_->setTextFormat(Qt::RichText);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                    | Qt::LinksAccessibleByKeyboard);
    label_->setOpenExternalLinks(false);
    // One line whatever the text; the window's width decides what is seen of a long one.
    label_->setWordWrap(false);
    label_->setMinimumWidth(0);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(label_, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link.startsWith(kLinkPrefix))
            clickPart(link.mid(kLinkPrefix.size()).toInt());
    });
    // Keeps its height when empty, so that the window does not jump.
    label_->setText(QStringLiteral("&nbsp;"));
    setFixedHeight(sizeHint().height());
}

TStatusLine::~TStatusLine() = default;

void TStatusLine::setParts(std::vector<StatusPart> parts)
{
    parts_ = std::move(parts);
    render();
}

void TStatusLine::setText(const QString& text, StatusPart::Tone tone)
{
    std::vector<StatusPart> parts;
    if (!text.isEmpty())
        parts.push_back({text, tone, {}});
    setParts(std::move(parts));
}

QString TStatusLine::text() const
{
    QStringList texts;
    for (const StatusPart& p : parts_)
        texts << p.text;
    return texts.join(kJoiner);
}

void TStatusLine::clickPart(int index)
{
    if (index < 0 || index >= static_cast<int>(parts_.size()))
        return;
    // The handler may set new parts; it runs from a copy.
    const std::function<void()> handler = parts_[static_cast<std::size_t>(index)].onClick;
    if (handler)
        handler();
}

void TStatusLine::render()
{
    QString html;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const StatusPart& p = parts_[i];
        QString clause = p.text.toHtmlEscaped();
        // Inside the link, so that the warning colour wins over the link's.
        if (p.tone == StatusPart::Tone::Warning)
            clause = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(kWarningColour, clause);
        if (p.onClick)
            clause = QStringLiteral("<a href=\"%1%2\">%3</a>").arg(kLinkPrefix).arg(i).arg(clause);
        if (i > 0)
            html += kJoiner.toHtmlEscaped();
        html += clause;
    }
    label_->setText(html.isEmpty() ? QStringLiteral("&nbsp;") : html);
    label_->setToolTip(text());
    // In the Tab chain only while a clause can be followed from the keyboard.
    const bool links = std::any_of(parts_.begin(), parts_.end(), [](const StatusPart& p) { return bool(p.onClick); });
    label_->setFocusPolicy(links ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace kx
