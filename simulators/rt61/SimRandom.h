#pragma once
// The simulator's one source of noise; a fixed seed makes whole runs repeatable.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace rt61sim {

class SimRandom {
public:
    void Seed(uint64_t seed) { engine_.seed(seed); }

    // [0, 1), from the top 53 bits so the sequence is the same on every library build.
    double Uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

    double Normal(double mean, double sd) {
        const double u1 = 1.0 - Uniform();  // (0, 1]: log stays finite
        const double u2 = Uniform();
        return mean + sd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    std::mt19937_64 engine_;
};

}  // namespace rt61sim
