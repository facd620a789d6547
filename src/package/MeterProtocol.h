#pragma once
// How every long listing drives a progress meter.
//
// A listing that walks n items (index i from 0) sets its meter's completed
// count to 0 and its total to n before the loop, moves the completed count
// to i at item i whenever i is a multiple of n / 8 (never while n < 8), and
// sets it to n after the loop. Inside the loop that makes 8 to 15 updates
// for n >= 8; the meter itself repaints only when its whole-number
// percentage changes.

#include <algorithm>
#include <climits>
#include <cstdint>

namespace quillon {

// What a listing needs of a meter. The progress dialog's meter and the
// Classes page meter implement it; tests record the calls.
class MeterSink {
public:
    virtual ~MeterSink() = default;
    virtual void setTotal(int total) = 0;
    virtual void setCompleted(int completed) = 0;
};

class MeterProtocol {
public:
    // Starts the listing. A null meter turns every call into nothing.
    MeterProtocol(MeterSink* meter, uint32_t n) : m_meter(meter), m_n(n), m_step(n / 8)
    {
        if (m_meter) {
            m_meter->setCompleted(0);
            m_meter->setTotal(clampInt(n));
        }
    }

    uint32_t step() const { return m_step; }

    // At item i.
    void update(uint32_t i)
    {
        if (m_meter && m_step > 0 && i % m_step == 0)
            m_meter->setCompleted(clampInt(i));
    }

    // After the last item.
    void finish()
    {
        if (m_meter)
            m_meter->setCompleted(clampInt(m_n));
    }

private:
    static int clampInt(uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, INT_MAX)); }

    MeterSink* m_meter;
    uint32_t m_n;
    uint32_t m_step;
};

} // namespace quillon
