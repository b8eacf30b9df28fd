// The PNG writer of saved frames: Qt's encoder in memory, then a new file beside the target
// (the file a symbolic link names), written, flushed, given the old file's mode and owner and
// renamed into place. No reading of PNG files.
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <climits>
#include <cstring>

#include "pngwriter.h"

namespace {

const char* const kNotRegularFile = "not a regular file";
// Links followed before a name counts as a loop: the kernel's own limit for a path.
constexpr int kMostLinksFollowed = 40;

// The system's error text in English whatever the user's locale, as in other tools' reports.
std::string ErrorText(int Error) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c ? strerror_l(Error, c) : std::strerror(Error);
}

std::string FolderOf(const std::string& FileName) {
    const size_t slash = FileName.rfind('/');
    return slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
}

// The new file's place: a hidden name in the target's folder, so that the rename stays on its
// file system.
std::string TemporaryPattern(const std::string& FileName) { return FolderOf(FileName) + ".kalvo-frame-XXXXXX"; }

// What stands under a name once symbolic links are followed: the name of the file itself, and
// its status when it exists (a dangling link names a file to be made).
struct TTarget {
    std::string Name;
    bool Exists = false;
    struct stat Status {};
    int Error = 0;  // a link that cannot be followed
};

TTarget FollowLinks(const std::string& FileName) {
    TTarget target;
    target.Name = FileName;
    const auto failed = [&](int Error) {
        target.Error = Error;
        return target;
    };
    for (int links = 0;; ++links) {
        if (lstat(target.Name.c_str(), &target.Status) != 0) return target;  // nothing there yet
        if (!S_ISLNK(target.Status.st_mode)) {
            target.Exists = true;
            return target;
        }
        if (links == kMostLinksFollowed) return failed(ELOOP);
        char to[PATH_MAX];
        const ssize_t length = readlink(target.Name.c_str(), to, sizeof to);
        if (length < 0) return failed(errno);
        if (static_cast<size_t>(length) == sizeof to) return failed(ENAMETOOLONG);
        const std::string next(to, static_cast<size_t>(length));
        target.Name = next[0] == '/' ? next : FolderOf(target.Name) + next;
    }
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

// The replacement takes the old file's owner and group where the process may set them (a user
// may give a file only their own groups), then its permission bits: in this order, since a
// change of owner clears the set-id bits. 0, or the errno of the failure.
int TakeOwnerAndMode(int Fd, const struct stat& Old) {
    if (fchown(Fd, Old.st_uid, Old.st_gid) != 0) {
        if (errno != EPERM) return errno;
        if (fchown(Fd, static_cast<uid_t>(-1), Old.st_gid) != 0 && errno != EPERM) return errno;
    }
    return fchmod(Fd, Old.st_mode & 07777) != 0 ? errno : 0;
}

}  // namespace

std::string WritePngFile(const std::string& FileName, const TFramePixels& Frame) {
    const QImage image(Frame.Rgb.data(), Frame.Width, Frame.Height, Frame.Width * 3, QImage::Format_RGB888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return writer.errorString().toStdString();

    // Only a regular file is replaced: a device, a FIFO or a socket under the name stays as it
    // is, never opened.
    const TTarget target = FollowLinks(FileName);
    if (target.Error) return ErrorText(target.Error);
    if (target.Exists && !S_ISREG(target.Status.st_mode)) return kNotRegularFile;

    std::string temporary = TemporaryPattern(target.Name);
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return ErrorText(errno);
    int error = WriteAll(fd, png);
    if (!error) error = target.Exists ? TakeOwnerAndMode(fd, target.Status) : (fchmod(fd, NewFileMode()) ? errno : 0);
    if (!error && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temporary.c_str(), target.Name.c_str()) != 0) error = errno;
    if (error) {
        unlink(temporary.c_str());
        return ErrorText(error);
    }
    return "";
}
