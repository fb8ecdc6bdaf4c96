/*
 * Points a file descriptor at a temporary file and back again; reading the text ends the capture.
 */
#pragma once

#include <QByteArray>
#include <QTemporaryFile>
#include <cstdio>
#include <iostream>
#include <unistd.h>

// Catches what the process writes to one of its standard streams while the object lives.
class StreamCapture {
public:
    explicit StreamCapture(int fd) : fd_(fd)
    {
        file_.open();
        // Output buffered earlier must reach the real stream before the switch, or it would land
        // in the capture.
        flush();
        saved_ = dup(fd_);
        dup2(file_.handle(), fd_);
    }
    ~StreamCapture() { restore(); }

    QByteArray text()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void flush()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    void restore()
    {
        // Makes a second call harmless, as when the destructor follows text().
        if (saved_ < 0)
            return;
        flush();
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
    }
    int fd_;
    int saved_ = -1;
    QTemporaryFile file_;
};
