#pragma once
// A box for tests that need exact sample words and exact moments: it answers the acquisition
// dialogue on a pseudo-terminal like the simulated box, but every memory read returns the
// words the test scripted, and hooks let the test act at a chosen request or sampling.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class ScriptedBox {
public:
    // The words of block b (counted from 0); a memory read returns them in order, from the
    // start again when the read asks for more.
    using Script = std::function<std::vector<std::int16_t>(int block)>;
    // Called on the box's thread before it answers request r (from 0) of block b.
    using RequestHook = std::function<void(int block, int request)>;
    // Called on the box's thread when block b starts sampling.
    using SampleHook = std::function<void(int block)>;

    explicit ScriptedBox(Script script);
    ~ScriptedBox();
    ScriptedBox(const ScriptedBox&) = delete;
    ScriptedBox& operator=(const ScriptedBox&) = delete;

    // The sampling of these blocks does not end by itself: only a stop byte ends it.
    void HoldSampling(std::set<int> blocks) { m_held = std::move(blocks); }
    void OnRequest(RequestHook hook) { m_onRequest = std::move(hook); }
    void OnSample(SampleHook hook) { m_onSample = std::move(hook); }
    // The box hangs up (closes its side) instead of answering request r of block b.
    void HangUpAt(int block, int request) {
        m_hangupBlock = block;
        m_hangupRequest = request;
    }

    // Call the setters above first.
    bool Start();
    std::string DevicePath() const { return m_path; }
    std::vector<std::uint8_t> HostBytes() const;
    // Stop bytes received while a held sampling was running.
    int StopBytes() const { return m_stopBytes.load(); }

private:
    enum class State { Idle, Letter, Arguments, Sampling, Memory };

    void Serve();
    void Handle(std::uint8_t byte);
    void Reply(std::uint8_t byte);
    void CommandComplete();

    Script m_script;
    std::set<int> m_held;
    RequestHook m_onRequest;
    SampleHook m_onSample;
    int m_hangupBlock = -1;
    int m_hangupRequest = -1;

    int m_master = -1;
    int m_slaveKeeper = -1;  // keeps the slave side open so the master never reads a hang-up
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_stopBytes{0};

    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_hostBytes;

    // Box state, touched only by the serving thread.
    State m_state = State::Idle;
    std::uint8_t m_letter = 0;
    std::vector<std::uint8_t> m_arguments;
    int m_argumentsLeft = 0;
    int m_block = -1;
    int m_request = 0;
    std::size_t m_wordIndex = 0;
    std::vector<std::int16_t> m_words;
    bool m_hungUp = false;
};
