#pragma once
// How every long listing drives a progress meter.
//
// A listing that walks N items (index i from 0) uses its meter M so:
//   1. before the loop: M.Completed := 0, then M.Total := N;
//   2. the update step is N div 8;
//   3. at the point the listing names for item i: when the step is above
//      zero and i is a multiple of it, M.Completed := i (so there are no
//      updates inside the loop while N < 8);
//   4. after the loop: M.Completed := N.
// Inside the loop that makes 8 to 15 updates for N >= 8; the meter itself
// repaints only when its whole-number percentage changes.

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
    // Step 1. A null meter turns every step into nothing.
    MeterProtocol(MeterSink* meter, uint32_t n) : m_meter(meter), m_n(n), m_step(n / 8)
    {
        if (m_meter) {
            m_meter->setCompleted(0);
            m_meter->setTotal(clampInt(n));
        }
    }

    uint32_t step() const { return m_step; }

    // Step 3, for item i.
    void update(uint32_t i)
    {
        if (m_meter && m_step > 0 && i % m_step == 0)
            m_meter->setCompleted(clampInt(i));
    }

    // Step 4.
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
