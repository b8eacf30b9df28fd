// The PNG writer of saved frames: Qt's encoder in memory, then a new file beside the target,
// written, flushed and renamed into place. No reading of PNG files.
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <cstring>

#include "graphics.h"

namespace {

// The system's error text in English whatever the user's locale, as in other tools' reports.
std::string ErrorText(int Error) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c ? strerror_l(Error, c) : std::strerror(Error);
}

// The new file's place: a hidden name in the target's folder, so that the rename stays on its
// file system.
std::string TemporaryPattern(const std::string& FileName) {
    const size_t slash = FileName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
    return folder + ".kalvo-frame-XXXXXX";
}

// Writes all of Data to the descriptor; 0, or the errno of the failure.
int WriteAll(int Fd, const QByteArray& Data) {
    const char* next = Data.constData();
    size_t left = static_cast<size_t>(Data.size());
    while (left > 0) {
        const ssize_t written = write(Fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

// The new file gets the mode a file created by name would get: 0666 less the umask.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string WritePngFile(const std::string& FileName, const TFramePixels& Frame) {
    const QImage image(Frame.Rgb.data(), Frame.Width, Frame.Height, Frame.Width * 3, QImage::Format_RGB888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return writer.errorString().toStdString();

    std::string temporary = TemporaryPattern(FileName);
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return ErrorText(errno);
    int error = WriteAll(fd, png);
    if (!error && fchmod(fd, NewFileMode()) != 0) error = errno;
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), FileName.c_str()) != 0) error = errno;
    if (error) {
        unlink(temporary.c_str());
        return ErrorText(error);
    }
    return "";
}
