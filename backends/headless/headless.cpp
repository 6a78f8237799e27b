/*
 * Counts calls and fails them on request, plays queued sound against the frame clock, and ties the
 * clock to the screen through present. Each presented frame ticks the clock, moves the sound to
 * the clock's new sample, then reaches the observer. With the sound thread running, advance_to
 * only posts a target under thread_mutex_, and settle waits until the thread has reached it.
 */
#include "backends/headless/headless.h"

#include "platform/resources.h"

namespace backends::headless {

// ---- faults and calls ------------------------------------------------------------------

void FaultsAndCalls::fail(Call call, int nth) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto i = static_cast<std::size_t>(call);
  // Relative to the calls asked so far: after 3 of them, nth = 2 stores 5, so the next call
  // passes, the one after fails and later ones pass again.
  fail_at_[i] = nth == always ? always : asked_[i] + nth;
}

void FaultsAndCalls::clear_faults() {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_at_ = filled(never);
}

bool FaultsAndCalls::fails(Call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto i = static_cast<std::size_t>(call);
  // Incremented before the comparison, so real calls number from 1 and cannot match the 0 of
  // always or the -1 of never.
  const int asked = ++asked_[i];
  return fail_at_[i] == always || fail_at_[i] == asked;
}

void FaultsAndCalls::record(Call call, std::uint64_t argument) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted even while recording is off; only the list depends on it.
  ++counts_[static_cast<std::size_t>(call)];
  if (recording_) calls_.emplace_back(call, argument);
}

std::vector<Call> FaultsAndCalls::calls_of(std::initializer_list<Call> kinds) const {
  std::vector<Call> result;
  for (const auto& [call, argument] : calls_) {
    for (Call kind : kinds) {
      if (call == kind) result.push_back(call);
    }
  }
  return result;
}

// ---- virtual sound device --------------------------------------------------------------

HeadlessSound::~HeadlessSound() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(thread_mutex_);
      // Set under the mutex, or the thread could test the condition, miss the wake and sleep on
      // while join waits.
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
}

void HeadlessSound::use_thread() {
  if (!thread_.joinable()) thread_ = std::thread([this] { thread_main(); });
}

void HeadlessSound::thread_main() {
  std::unique_lock<std::mutex> lock(thread_mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || target_ > delivered_to_; });
    if (stopping_) return;
    const std::uint64_t target = target_;
    // Unlocked while playing, so that advance_to can post a newer target meanwhile.
    lock.unlock();
    play_until(target);
    lock.lock();
    // The copy, not target_, which may have moved on; the next wait then returns at once.
    delivered_to_ = target;
    caught_up_.notify_all();
  }
}

void HeadlessSound::advance_to(std::uint64_t sample) {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(thread_mutex_);
      target_ = sample;
    }
    wake_.notify_all();
    return;
  }
  play_until(sample);
}

void HeadlessSound::settle() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(thread_mutex_);
  caught_up_.wait(lock, [this] { return delivered_to_ >= target_; });
}

void HeadlessSound::finished(const platform::SoundBuffer& buffer) {
  // Before the report, which renders the next samples into the same buffer.
  played_.insert(played_.end(), buffer.samples, buffer.samples + buffer.length);
}

// ---- the backend -------------------------------------------------------------------------

Headless::Headless(const Options& options)
    : screen_(rasteriser_, options.row_padding),
      files_(options.module.empty() ? resources::embedded_module() : options.module),
      sound_(options.audio_device),
      clock_(windowing_, options.refresh_hz) {
  screen_.set_present_sink(this);
  files_.set_time_of_day(options.time_of_day);
  if (options.audio_thread) sound_.use_thread();
}

void Headless::present(const memory::FrameView& frame) {
  clock_.tick();
  sound_.advance_to(clock_.sample());
  if (observer_) observer_(frame, clock_.frames());
}

}  // namespace backends::headless
