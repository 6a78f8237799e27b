#pragma once
// The wave-out device of every backend that plays the buffers itself (headless, SDL, web),
// written once: handles, the one format it plays, open, reset and close, the queue and its
// flag rules, and the done notifications. A backend adds its clock, the thing that calls
// play() as time passes, and what its own device needs to open and close.
//
// Two locks. The queue lock is held briefly by every call. The player lock is held while
// play() runs, notifications and all, and by reset and close, so that these wait out a
// notification in flight and notifications never overlap. No notification runs under the
// queue lock: the callback writes its buffer again.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "backends/backend.h"
#include "backends/emulated/calls.h"
#include "backends/emulated/wave_queue.h"
#include "platform/wave_output.h"

namespace backends::emulated {

// The device plays only the show's format.
inline constexpr std::uint32_t sample_rate = show_sample_rate;
inline constexpr std::uint8_t silence = 128;

class EmulatedWaveOut : public WaveOutput {
 public:
  // What close does while buffers are still queued: fail, as the system's device does, or
  // close anyway and drop them unreported.
  enum class QueuedAtClose { refuse, drop };

  // Every call is recorded and may be made to fail through the hooks.
  explicit EmulatedWaveOut(CallHooks& hooks = no_hooks(),
                           QueuedAtClose queued_at_close = QueuedAtClose::refuse);
  EmulatedWaveOut(const EmulatedWaveOut&) = delete;
  EmulatedWaveOut& operator=(const EmulatedWaveOut&) = delete;

  std::uint32_t device_count() final;
  // Only the format the show plays, on a device the system has.
  Result query_format(std::uint32_t device, const WaveFormat& format) final;
  Result open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
              std::uintptr_t instance, WaveOut& handle) final;
  Result prepare_header(WaveOut handle, WaveHeader& header) final;
  Result unprepare_header(WaveOut handle, WaveHeader& header) final;
  Result write(WaveOut handle, WaveHeader& header) final;
  // Returns every queued header, unplayed, with its done notification on the calling
  // thread; the clock reports none of them afterwards.
  Result reset(WaveOut handle) final;
  // After close no notification runs.
  Result close(WaveOut handle) final;

  // The clock's side: plays `count` samples from the queued buffers, in order, into `out`
  // (null: nowhere), silence where nothing is queued. Each buffer played to its end is
  // reported before this returns, on the calling thread; a buffer the notification writes
  // again plays after those still waiting. Returns how many samples came from buffers.
  std::size_t play(std::uint8_t* out, std::size_t count);
  // Plays on, into nowhere, until the clock reads `sample` samples since the device was made.
  void play_until(std::uint64_t sample);
  // For a player that keeps its own store ahead of the clock: copies up to `count` queued
  // samples that were not handed out yet into `out` and returns how many. They stay queued
  // until play() reaches them, so each buffer is still reported when it has been heard.
  std::size_t hand_out(std::uint8_t* out, std::size_t count);

  std::uint64_t samples_played() const { return samples_played_.load(std::memory_order_relaxed); }
  // Buffers played to their end (those a reset returns do not count).
  std::uint64_t buffers_done() const { return buffers_done_.load(std::memory_order_relaxed); }
  // Buffers written after the device had played everything it was given (and so played
  // silence); the wait before the first buffer and after a reset does not count.
  std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  // Times a reset or a close took back samples that had been handed out: the player's store
  // is to drop them.
  std::uint64_t withdrawals() const { return withdrawals_.load(std::memory_order_relaxed); }
  std::size_t queued() const;
  bool is_open() const { return open_.load(); }

 protected:
  // How many devices the system has.
  virtual std::uint32_t devices() { return 1; }
  // Opens the backend's own device and starts its clock; the handle, or none when it
  // cannot. Until a buffer is written the clock finds nothing to play.
  virtual WaveOut open_device() { return static_cast<WaveOut>(1); }
  // Stops the clock and closes the backend's device: play() is called no more.
  virtual void close_device() {}
  // A buffer has played to its end, just before it is reported.
  virtual void finished(const WaveHeader&) {}

 private:
  // Asks the hooks about the call; false when it is to fail.
  bool allowed(Call call, std::uint64_t argument);
  bool valid(WaveOut handle) const { return open_.load() && handle == handle_.load(); }
  std::size_t play_locked(std::uint8_t* out, std::size_t count);
  // Forgets the samples handed out from a queue being emptied; under the queue lock.
  void withdraw_handed();
  void notify(std::uint32_t message, WaveHeader* header);

  CallHooks& hooks_;
  const QueuedAtClose queued_at_close_;
  std::atomic<bool> open_{false};
  std::atomic<WaveOut> handle_{WaveOut::none};

  std::mutex player_mutex_;
  WaveCallback callback_ = nullptr;  // guarded by player_mutex_
  std::uintptr_t instance_ = 0;      // guarded by player_mutex_

  mutable std::mutex queue_mutex_;
  WaveQueue queue_;       // guarded by queue_mutex_
  bool playing_ = false;  // a buffer has played since the opening or the last reset
  bool ran_dry_ = false;  // and then the queue ran out
  std::size_t handed_ = 0;  // queued samples from the play position on already handed out

  std::atomic<std::uint64_t> samples_played_{0};
  std::atomic<std::uint64_t> buffers_done_{0};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> withdrawals_{0};
};

}  // namespace backends::emulated
