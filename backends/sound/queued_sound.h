#pragma once
// The sound device of every backend that plays the buffers itself (headless, SDL with or
// without sound, the web page, Windows --mute), written once: the one format it plays, open,
// queue, reset and close over a BufferQueue, and the reports. A backend adds its clock, the
// thing that calls play() as time passes, and what its own device needs to open and close.
//
// Two locks of its own (spin_lock.h). The queue lock is held briefly by every call. The
// player lock is held while play() runs, reports and all, and by reset and close, so that
// these wait out a report in flight and reports never overlap. No report runs under the
// queue lock: the show queues its buffer again from the report.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "backends/sound/buffer_queue.h"
#include "backends/sound/spin_lock.h"
#include "platform/sound_output.h"

namespace backends::sound {

inline constexpr std::uint8_t silence = 128;

class QueuedSound : public platform::SoundOutput {
 public:
  // What close does while buffers are still queued: refuse, as the system's device does, or
  // close anyway and drop them unreported.
  enum class QueuedAtClose { refuse, drop };

  explicit QueuedSound(QueuedAtClose queued_at_close = QueuedAtClose::refuse)
      : queued_at_close_(queued_at_close) {}
  QueuedSound(const QueuedSound&) = delete;
  QueuedSound& operator=(const QueuedSound&) = delete;

  bool device_present() final { return has_device(); }
  // The show's format is the one it plays.
  bool takes_show_format() final { return has_device(); }
  bool open(std::span<const platform::SoundBuffer> ring, platform::FinishedBuffers& finished,
            std::size_t& ready) final;
  bool queue(int number) final;
  // Reports every buffer queued or handed out, unplayed, on the calling thread; the clock
  // reports none of them afterwards.
  bool reset() final;
  // After close nothing is reported.
  bool close() final;

  // The clock's side: plays `count` samples from the queued buffers, in order, into `out`
  // (null: nowhere), silence where nothing is queued. Each buffer played to its end is
  // reported before this returns, on the calling thread; a buffer the report queues again
  // plays after those still waiting. Returns how many samples came from buffers.
  std::size_t play(std::uint8_t* out, std::size_t count);
  // Plays on, into nowhere, until the clock reads `sample` samples since the device was made.
  void play_until(std::uint64_t sample);

  std::uint64_t samples_played() const { return samples_played_.load(std::memory_order_relaxed); }
  // Buffers played to their end (those a reset returns do not count).
  std::uint64_t buffers_done() const { return buffers_done_.load(std::memory_order_relaxed); }
  // Buffers queued after the device had played everything it was given (and so played
  // silence); the wait before the first buffer and after a reset does not count.
  std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

 protected:
  // The system has the backend's device.
  virtual bool has_device() { return true; }
  // Opens the backend's own device and starts its clock; false when it cannot. Until a
  // buffer is queued the clock finds nothing to play.
  virtual bool open_device() { return true; }
  // Stops the clock and closes the backend's device: play() is called no more.
  virtual void close_device() {}
  // A buffer has played to its end, just before it is reported.
  virtual void finished(const platform::SoundBuffer&) {}
  // A reset or a close took back buffers that were handed out (on the calling thread).
  virtual void taken_back() {}

  // For a player that keeps its own store ahead of the clock: takes the oldest queued
  // buffer off the queue as handed out to it; its number, or 0 when none is queued.
  int hand_out();
  // The player has played the oldest buffer handed out: it is reported, on the calling
  // thread. False when none was handed out.
  bool handed_played();
  const platform::SoundBuffer& buffer(int number) const { return queue_.buffer(number); }

 private:
  friend struct TestAccess;

  std::size_t play_locked(std::uint8_t* out, std::size_t count);
  void report(int number);

  const QueuedAtClose queued_at_close_;
  std::atomic<bool> open_{false};

  SpinLock player_lock_;
  platform::FinishedBuffers* finished_ = nullptr;  // guarded by player_lock_

  mutable SpinLock queue_lock_;
  BufferQueue queue_;       // guarded by queue_lock_
  bool playing_ = false;    // a buffer has played since the opening or the last reset
  bool ran_dry_ = false;    // and then the queue ran out

  std::atomic<std::uint64_t> samples_played_{0};
  std::atomic<std::uint64_t> buffers_done_{0};
  std::atomic<std::uint64_t> underruns_{0};
};

}  // namespace backends::sound
