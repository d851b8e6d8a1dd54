#include "data_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace scansim {

namespace {

std::string errno_text(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

DataPort::~DataPort()
{
    unpublish();
    if (device_ >= 0)
        ::close(device_);
    if (master_ >= 0)
        ::close(master_);
}

bool DataPort::open(std::string &err)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        err = errno_text("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        err = errno_text("pseudo-terminal setup");
        return false;
    }
    device_path_ = name;
    device_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (device_ < 0) {
        err = errno_text(name);
        return false;
    }
    // Raw from the start, as a UART carries bytes: a host's own settings
    // replace these when it opens the port.
    termios t{};
    if (tcgetattr(device_, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        tcsetattr(device_, TCSANOW, &t);
    }
    // The engine writes without blocking: a host that does not read loses data.
    int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    return true;
}

bool DataPort::hang_up(std::string &err)
{
    // The fresh port is published first, so that a host that reopens the path
    // as soon as its read ends finds it there.
    int old_master = master_, old_device = device_;
    master_ = device_ = -1;
    bool ok = open(err) && (link_.empty() || publish(link_, err));
    // Closing the master side hangs up the device side: the kernel turns every
    // open descriptor of it into one that reads 0 and polls as POLLHUP.
    ::close(old_master);
    ::close(old_device);
    return ok;
}

bool DataPort::publish(const std::string &link, std::string &err)
{
    std::string dir = link.substr(0, link.find_last_of('/'));
    if (!dir.empty() && dir != link)
        mkdir(dir.c_str(), 0700); // may exist already
    struct stat st;
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            err = link + " exists and is not a symlink";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (symlink(device_path_.c_str(), link.c_str()) != 0) {
        err = errno_text(link.c_str());
        return false;
    }
    link_ = link;
    return true;
}

void DataPort::unpublish()
{
    if (link_.empty())
        return;
    char target[PATH_MAX];
    ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        if (device_path_ == target)
            ::unlink(link_.c_str());
    }
    link_.clear();
}

int baud_of_speed(unsigned speed)
{
    struct Row {
        speed_t code;
        int baud;
    };
    static const Row rows[] = {
        {B0, 0},           {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
        {B150, 150},       {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},
        {B1800, 1800},     {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
        {B38400, 38400},   {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},
        {B500000, 500000}, {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000},
        {B4000000, 4000000},
    };
    for (const Row &r : rows)
        if (r.code == speed)
            return r.baud;
    return -1;
}

int DataPort::baud() const
{
    termios t{};
    if (device_ < 0 || tcgetattr(device_, &t) != 0)
        return 0;
    return baud_of_speed(cfgetospeed(&t));
}

} // namespace scansim
