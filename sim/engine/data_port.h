// The engine's data port: a pseudo-terminal. The engine writes into its
// master side; a host opens the device side (by its /dev/pts path or by a
// published symlink) exactly as it opens a UART.
#pragma once

#include <string>

namespace scansim {

class DataPort {
public:
    DataPort() = default;
    ~DataPort();
    DataPort(const DataPort &) = delete;
    DataPort &operator=(const DataPort &) = delete;

    // Creates the pseudo-terminal, raw, and keeps its device side open so that
    // hosts may come and go without the line hanging up. False with err set
    // when it cannot.
    bool open(std::string &err);

    // Makes `link` a symlink to the device side (creating its folder; an old
    // symlink there is replaced, any other file is left alone and reported).
    bool publish(const std::string &link, std::string &err);
    // Removes the published symlink if it still points at this port.
    void unpublish();

    // Hangs the line up: closes this pseudo-terminal, so that every descriptor
    // a host holds of it reads end of file (0) from then on, and opens a fresh
    // one, published at the same path. False with err set when no new port
    // could be made (the old one is gone either way).
    bool hang_up(std::string &err);

    int master() const { return master_; }
    // The engine's own descriptor of the device side, opened non-blocking.
    int device() const { return device_; }
    const std::string &device_path() const { return device_path_; }
    const std::string &link() const { return link_; }

    // The speed the device side is set to now (by whichever host configured
    // it last), in baud; 0 when unknown.
    int baud() const;

private:
    int master_ = -1;
    int device_ = -1;
    std::string device_path_;
    std::string link_;
};

// Speed code (B9600) <-> baud; 0 / -1 when not in the table.
int baud_of_speed(unsigned speed);

} // namespace scansim
