/*
 * Plays the device end of the acquisition dialogue on a pseudo-terminal. One thread takes the
 * host's bytes one at a time, logs each under the mutex and feeds it to a state machine that runs
 * from a command's start byte through letter and arguments to a sampling or a memory read. Each
 * completed sample command advances the block number, which then selects the held samplings, the
 * hang-up and the scripted words. The hooks and the script run on that thread without a lock, so
 * they must be set before Start.
 */
#include "scripted_box.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "device/protocol.h"

ScriptedBox::ScriptedBox(Script script) : m_script(std::move(script)) {}

// The join comes first because the thread still polls and writes the master. A scripted hang-up
// has already set both descriptors to -1, so neither is closed twice.
ScriptedBox::~ScriptedBox() {
    m_quit = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_master >= 0) ::close(m_master);
    if (m_slaveKeeper >= 0) ::close(m_slaveKeeper);
}

bool ScriptedBox::Start() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return false;
    const char* name = ::ptsname(m_master);
    if (name == nullptr) return false;
    m_path = name;
    // Raw mode keeps the terminal layer from echoing, translating or acting on bytes: 0x0D or 0x03
    // must arrive unchanged.
    termios tio{};
    if (::tcgetattr(m_master, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    if (::tcsetattr(m_master, TCSANOW, &tio) != 0) return false;
    m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeeper < 0) return false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

std::vector<std::uint8_t> ScriptedBox::HostBytes() const {
    std::lock_guard lock(m_mutex);
    return m_hostBytes;
}

void ScriptedBox::Serve() {
    while (!m_quit && !m_hungUp) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
        std::uint8_t byte = 0;
        if (::read(m_master, &byte, 1) != 1) continue;
        {
            // Logged before it is handled, so a host that has seen the answer to a byte will find
            // that byte in HostBytes.
            std::lock_guard lock(m_mutex);
            m_hostBytes.push_back(byte);
        }
        Handle(byte);
    }
}

void ScriptedBox::Reply(std::uint8_t byte) {
    if (m_hungUp) return;
    (void)::write(m_master, &byte, 1);
}

void ScriptedBox::Handle(std::uint8_t byte) {
    switch (m_state) {
        case State::Idle:
            if (byte == proto::kCommandStart) {
                Reply(byte);
                m_state = State::Letter;
            } else {
                Reply(byte);  // a stray stop byte after the sampling ended: answered, drained
            }
            return;
        case State::Letter:
            Reply(byte);
            m_letter = byte;
            m_arguments.clear();
            m_argumentsLeft = proto::ArgumentCount(byte);
            if (m_argumentsLeft < 0) {
                m_state = State::Idle;
            } else if (m_argumentsLeft == 0) {
                CommandComplete();
            } else {
                m_state = State::Arguments;
            }
            return;
        case State::Arguments:
            Reply(byte);
            m_arguments.push_back(byte);
            if (--m_argumentsLeft == 0) CommandComplete();
            return;
        case State::Sampling:
            // Only a stop byte ends a held sampling; the host reads its answer as the end.
            ++m_stopBytes;
            Reply(0x01);
            m_state = State::Idle;
            return;
        case State::Memory:
            if (byte == proto::kEsc) {
                m_state = State::Idle;
                return;
            }
            // Compared before the count goes up: HangUpAt(2, 0) sends no word of block 2. The
            // default request of -1 never matches.
            if (m_block == m_hangupBlock && m_request == m_hangupRequest) {
                // The device goes away: closing both of our ends leaves the host a hang-up.
                m_hungUp = true;
                ::close(m_slaveKeeper);
                m_slaveKeeper = -1;
                ::close(m_master);
                m_master = -1;
                return;
            }
            if (m_onRequest) m_onRequest(m_block, m_request);
            ++m_request;
            for (int i = 0; i < proto::kWordsPerRequest; ++i) {
                // The unsigned cast keeps the bit pattern, high byte first: -37 is 0xFFDB and goes
                // out as 0xFF, 0xDB.
                const auto word = static_cast<std::uint16_t>(m_words[m_wordIndex++ % m_words.size()]);
                Reply(static_cast<std::uint8_t>(word >> 8));
                Reply(static_cast<std::uint8_t>(word & 0xFF));
            }
            return;
    }
}

void ScriptedBox::CommandComplete() {
    m_state = State::Idle;
    if (m_letter == proto::kSample) {
        ++m_block;
        // Runs before the end of sampling is reported, so a stop requested here precedes that
        // answer.
        if (m_onSample) m_onSample(m_block);
        if (m_held.count(m_block)) {
            m_state = State::Sampling;
        } else {
            Reply(0x01);
        }
    } else if (m_letter == proto::kMemoryRead) {
        m_words = m_script(m_block);
        // One zero word keeps the modulo in Handle from dividing by zero.
        if (m_words.empty()) m_words.push_back(0);
        m_wordIndex = 0;
        m_request = 0;
        m_state = State::Memory;
    }
}
