#pragma once

namespace qv {

// Set while an operation runs that the timer-driven rescans must not overlap. A flag, not a lock:
// everything that reads or sets it runs on the window thread.
class BusyFlag {
public:
    bool isSet() const { return m_set; }
    void set(bool value) { m_set = value; }

    // Sets the flag for its lifetime and clears it on every way out, an exception included.
    class Hold {
    public:
        explicit Hold(BusyFlag& flag)
            : m_flag(flag) {
            m_flag.set(true);
        }
        ~Hold() { m_flag.set(false); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        BusyFlag& m_flag;
    };

private:
    bool m_set = false;
};

} // namespace qv
