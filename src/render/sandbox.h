#pragma once

#include <string>
#include <vector>

// The helper renders HTML from anywhere with an engine that runs in this
// process, without the engine's own renderer sandbox. A memory-safety bug in
// the engine must not give a crafted page the user's rights, so the helper
// confines itself with what the kernel offers to an unprivileged process:
//   - Landlock: reads only what the engine needs, writes only the helper's
//     private temporary folder, no TCP bind or connect, no signals to and no
//     abstract sockets of processes outside the helper;
//   - seccomp: no new sockets and no connections, no io_uring, no changing
//     of file modes or owners, no ptrace, no execve, no kernel keyring, no
//     mounting or namespaces, no module loading;
//   - no capabilities (a helper started as root keeps its user id, but none
//     of root's powers), no new privileges, and no core dumps (a core would
//     hold the document).
// Landlock and the capability sets apply to the thread that sets them and
// the threads it starts later, so they come before the engine starts its
// threads (files the engine reads are readable by everyone, and the private
// folder belongs to the helper's user, so root needs no capability to start
// the engine); the seccomp filter
// is synchronised onto every thread, so it comes once the engine has started
// (start-up may do what documents may not), before the first document.
namespace peelmark::render {

class Sandbox
{
public:
    // Creates the private temporary folder (in TMPDIR, else /tmp) and points
    // TMPDIR at it, so the engine's temporary files land there.
    Sandbox();
    // The private folder goes when the helper has ended, removed by a small
    // process that was started before the confinement (the sandbox itself
    // may not remove anything outside the folder, the folder included).
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    // Sets no-new-privileges, drops every capability and sets a core limit of
    // zero, then confines the file system, TCP and signals with Landlock.
    // Call before any thread exists.
    void confineFilesAndNetwork();

    // Installs the seccomp filter on every thread of the process.
    void confineSystemCalls();

    // The layers the kernel does not offer, in words for a message (nothing
    // when every layer is in place). The helper works without them.
    const std::vector<std::string> &missingLayers() const { return m_missing; }

    // Why a layer the kernel offers could not be set up (empty when none
    // failed). The helper then refuses documents unless told otherwise.
    const std::string &failure() const { return m_failure; }

    const std::string &privateFolder() const { return m_folder; }

private:
    void fail(const std::string &what, int error);
    void dropCapabilities();
    void startCleaner();

    std::string m_folder;
    std::vector<std::string> m_missing;
    std::string m_failure;
    int m_cleanerPipe = -1;
};

} // namespace peelmark::render
