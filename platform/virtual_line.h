#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zevo {

// A serial line made of a pseudo-terminal, for the side that answers like a module (emulator, scripted
// responder). This object holds the master side; the tool opens the slave by its path, by a link this
// object publishes, or as COMn through a link "ports/COMn".
//
// One descriptor of the slave stays open for the life of the line, so that the tool can close and reopen
// its port without the line hanging up in between.
class TVirtualLine {
public:
    // Creates the pty pair and puts the line in raw mode. Check Ok(); LastError() says why not.
    TVirtualLine();
    // Closes both sides and removes the published link if it still points to this line.
    ~TVirtualLine();
    TVirtualLine(const TVirtualLine&) = delete;
    TVirtualLine& operator=(const TVirtualLine&) = delete;

    bool Ok() const { return FMaster >= 0; }
    const std::string& LastError() const { return FLastError; }

    // Publishes the slave as a symbolic link at path, creating the parent folder. A link already there is
    // replaced; anything else is left alone and the call fails. Publishing again moves the link.
    // Beside the link a lock file (LineLockPath) names this process and stays locked while the line
    // lives, so that a link left behind by a process that died is known as stale (PublishedLinkState).
    bool Publish(const std::string& path);

    int MasterFd() const { return FMaster; }
    // The slave device, "/dev/pts/N".
    const std::string& SlavePath() const { return FSlavePath; }
    // Where the slave is published; empty when it is not.
    const std::string& PublishedPath() const { return FPublishedPath; }

    // The rate the tool last set on its side of the line (0 if it cannot be read). A pty moves bytes at
    // any rate; comparing this with the module's own rate lets an emulator stay silent like a real one.
    uint32_t MasterSideBaud() const;

    // Non-blocking transfers on the master side: the count moved, 0 when nothing could be, -1 on an error.
    long Read(uint8_t* buffer, size_t count);
    long Write(const uint8_t* data, size_t count);
    // Blocks until bytes from the tool are readable or timeoutMs passed; true if readable.
    bool WaitReadable(uint32_t timeoutMs);

private:
    bool Fail(std::string text);
    void Unpublish();

    int FMaster = -1;
    int FSlave = -1;
    // The lock file beside the published link, held for the life of the line.
    int FLock = -1;
    std::string FSlavePath;
    std::string FPublishedPath;
    std::string FLastError;
};

}  // namespace zevo
