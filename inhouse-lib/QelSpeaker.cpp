// Speaker sounds: fixed tone sequences, played on the platform's tone output.
#include "QelInternal.h"
#include "inhouse/QelWinSpeakerUnit.h"
#include "platform/Sound.h"

std::unique_ptr<qelspeakerclass> TheSpeaker;

namespace {
// Serialises creation, destruction and use of TheSpeaker across threads; two sounds
// asked for at once play one after the other, as on one speaker.
std::mutex& SpeakerMutex() {
    static std::mutex m;
    return m;
}

template <typename Play>
void WithSpeaker(Play play) {
    std::lock_guard<std::mutex> lock(SpeakerMutex());
    if (!TheSpeaker) TheSpeaker = std::make_unique<qelspeakerclass>();
    play(*TheSpeaker);
}
}  // namespace

namespace inhouse::detail {
void CreateSpeaker() {
    std::lock_guard<std::mutex> lock(SpeakerMutex());
    if (!TheSpeaker) TheSpeaker = std::make_unique<qelspeakerclass>();
}
void DestroySpeaker() {
    std::lock_guard<std::mutex> lock(SpeakerMutex());
    TheSpeaker.reset();
}
}  // namespace inhouse::detail

// The zero-length beeps the original issued here are inaudible and are left out.
qelspeakerclass::qelspeakerclass() = default;
qelspeakerclass::~qelspeakerclass() = default;

void qelspeakerclass::Tone(unsigned frequencyHz, unsigned durationMs) {
    platform::PlayTone(frequencyHz < 37 ? 37 : frequencyHz, durationMs);
}

void qelspeakerclass::TwoTone() {
    Tone(800, 50);
    Tone(700, 50);
}

void qelspeakerclass::Buzz() {
    Tone(100, 50);
    Tone(250, 10);
}

void qelspeakerclass::Alarm() {
    Buzz();
    platform::PauseMs(100);
    Buzz();
}

void qelspeakerclass::Chime() {
    for (unsigned f : {880u, 1320u, 1760u, 2200u}) Tone(f, 100);
}

void qelspeakerclass::Click() { Tone(1, 1); }

void SpeakerTwoTone() {
    WithSpeaker([](qelspeakerclass& s) { s.TwoTone(); });
}
void SpeakerAlarm() {
    WithSpeaker([](qelspeakerclass& s) { s.Alarm(); });
}
void SpeakerChime() {
    WithSpeaker([](qelspeakerclass& s) { s.Chime(); });
}
void SpeakerTick() {
    WithSpeaker([](qelspeakerclass& s) { s.Click(); });
}
