/*
 * Plays tones and pauses, either through a recorder callback installed with SetToneRecorder or,
 * when ALSA headers were found at build time, through the default ALSA playback device. PlayTone
 * and PauseMs first offer each request to Record; only when no recorder is set does a tone reach
 * AlsaOutput, which loads libasound on first use, opens the device lazily, builds a sine wave and
 * writes it out. A device that failed to open or broke mid-tone is not tried again for 30 seconds.
 * In every path the caller is held for the requested length.
 */
#include "Sound.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "Clock.h"

#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#define SUITE_HAVE_ALSA 1
#endif

namespace platform {

namespace {

std::mutex g_recorderLock;
ToneRecorder g_recorder;

// The recorder is copied under g_recorderLock and called after the lock is released, so a recorder
// that calls SetToneRecorder does not deadlock on the non-recursive mutex. Returns false when the
// recorder is empty, which sends the caller on to real output.
bool Record(unsigned frequencyHz, unsigned durationMs) {
    ToneRecorder recorder;
    {
        std::lock_guard<std::mutex> guard(g_recorderLock);
        recorder = g_recorder;
    }
    if (!recorder) return false;
    recorder(frequencyHz, durationMs);
    return true;
}

#ifdef SUITE_HAVE_ALSA

// Discards every message the ALSA library would print; Bind installs it as the library's error
// handler.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// libasound is opened at run time so the programs start (silently) where it is missing.
// Calls are serialised: one tone at a time, as with the system beep.
class AlsaOutput {
public:
    bool Play(unsigned frequencyHz, unsigned durationMs) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!Open()) return false;
        // Computed in 64 bits so rate times duration cannot overflow before the division, e.g. 250
        // ms gives 48000 * 250 / 1000 = 12000 mono frames.
        const unsigned frames = unsigned(uint64_t(kRate) * durationMs / 1000);
        std::vector<int16_t> samples(frames);
        // Phase advance per sample, e.g. 440 Hz gives 2π·440/48000 ≈ 0.0576 radians; amplitude
        // 8000 is about a quarter of the int16 range.
        const double step = 2.0 * M_PI * frequencyHz / kRate;
        for (unsigned i = 0; i < frames; ++i) samples[i] = int16_t(8000.0 * std::sin(step * i));

        // The previous tone's drain leaves the stream stopped, and prepare readies it for writing
        // again.
        if (prepare_(pcm_) < 0) {
            Close();
            return false;
        }
        size_t done = 0;
        while (done < frames) {
            // writei may take fewer frames than offered, so done advances by n and the loop
            // resumes from there. A negative n is an error code; recover with silent mode tries to
            // restore the stream, and the remaining frames are written again.
            snd_pcm_sframes_t n = writei_(pcm_, samples.data() + done, frames - done);
            if (n < 0) {
                if (recover_(pcm_, int(n), 1) < 0) {
                    Close();  // device went away or is stuck; fall back to silence
                    return false;
                }
                continue;
            }
            done += size_t(n);
        }
        // Blocks until the queued frames have played, so Play returns after the tone ends; its
        // result is not checked.
        drain_(pcm_);
        return true;
    }

private:
    static constexpr unsigned kRate = 48000;

    // The device is opened non-blocking so a busy device fails at once, then switched to blocking
    // so writei and drain wait. Parameters: signed 16-bit little-endian, interleaved, one channel,
    // 48000 Hz, resampling allowed, 50000 µs latency. Any failure closes the handle and stamps
    // failedAt_.
    bool Open() {
        if (pcm_) return true;
        using clock = std::chrono::steady_clock;
        // An absent or busy device is not asked again on every tone.
        if (failedAt_ && clock::now() - *failedAt_ < std::chrono::seconds(30)) return false;
        if (!Bind() || open_(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 ||
            nonblock_(pcm_, 0) < 0 ||
            setParams_(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 50000) < 0) {
            if (pcm_) close_(pcm_);
            pcm_ = nullptr;
            failedAt_ = clock::now();
            return false;
        }
        failedAt_.reset();
        return true;
    }

    // Stamping failedAt_ here makes Open refuse for 30 seconds after a mid-tone failure, just as
    // after a failed open.
    void Close() {
        if (pcm_) close_(pcm_);
        pcm_ = nullptr;
        failedAt_ = std::chrono::steady_clock::now();
    }

    // bound_ is set before loading, so a missing library or symbol is looked up only once per
    // process; afterwards the result is read from library_, which is null when anything was
    // missing.
    bool Bind() {
        if (bound_) return library_ != nullptr;
        bound_ = true;
        library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library_) return false;
        bool ok = Find(open_, "snd_pcm_open") && Find(close_, "snd_pcm_close") && Find(nonblock_, "snd_pcm_nonblock") &&
                  Find(setParams_, "snd_pcm_set_params") && Find(prepare_, "snd_pcm_prepare") &&
                  Find(writei_, "snd_pcm_writei") && Find(recover_, "snd_pcm_recover") && Find(drain_, "snd_pcm_drain");
        // The error-handler setter is optional: it is looked up only after the required symbols,
        // and its absence leaves ok true.
        decltype(&snd_lib_error_set_handler) setHandler = nullptr;
        if (ok && Find(setHandler, "snd_lib_error_set_handler"))
            setHandler(&QuietAlsa);   // a missing card must not chatter on stderr
        if (!ok) library_ = nullptr;  // kept loaded: unloading buys nothing here
        return ok;
    }

    template <typename F>
    bool Find(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(library_, name));
        return f != nullptr;
    }

    // Guards the handle, failedAt_ and the binding, so one tone plays at a time.
    std::mutex lock_;
    bool bound_ = false;
    void* library_ = nullptr;
    snd_pcm_t* pcm_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> failedAt_;
    decltype(&snd_pcm_open) open_ = nullptr;
    decltype(&snd_pcm_close) close_ = nullptr;
    decltype(&snd_pcm_nonblock) nonblock_ = nullptr;
    decltype(&snd_pcm_set_params) setParams_ = nullptr;
    decltype(&snd_pcm_prepare) prepare_ = nullptr;
    decltype(&snd_pcm_writei) writei_ = nullptr;
    decltype(&snd_pcm_recover) recover_ = nullptr;
    decltype(&snd_pcm_drain) drain_ = nullptr;
};

AlsaOutput& Output() {
    static auto* output = new AlsaOutput;  // never destroyed: tones may sound during exit
    return *output;
}

#endif

}  // namespace

// Passing an empty recorder sends tones to the device again.
void SetToneRecorder(ToneRecorder recorder) {
    std::lock_guard<std::mutex> guard(g_recorderLock);
    g_recorder = std::move(recorder);
}

void PlayTone(unsigned frequencyHz, unsigned durationMs) {
    if (Record(frequencyHz, durationMs)) return;
    // Timing starts before Play, so time spent on the device counts toward the duration; a zero
    // frequency or duration plays nothing and just waits.
    const auto start = std::chrono::steady_clock::now();
#ifdef SUITE_HAVE_ALSA
    if (frequencyHz > 0 && durationMs > 0) Output().Play(frequencyHz, durationMs);
#endif
    // Whatever the device did, the caller is held for the tone's full length.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // E.g. a 200 ms tone whose Play returned after 150 ms sleeps 50 ms more; if Play took longer,
    // there is no sleep.
    if (elapsed < durationMs) SleepMilliseconds(unsigned(durationMs - elapsed));
}

// A pause is recorded as a tone of frequency 0.
void PauseMs(unsigned durationMs) {
    if (Record(0, durationMs)) return;
    SleepMilliseconds(durationMs);
}

}  // namespace platform
