/*
 * Runs the platform without a screen or sound card: presented frames act as the clock, and a
 * virtual wave-out device plays its queue up to the sample time each frame stands for. Every
 * present advances that device, which hands finished buffers to the callback, either on the
 * presenting thread or on a worker thread. Wave calls are recorded and checked for planned faults
 * on the way in. Two locks guard the device: the delivery lock covers notifications and is taken
 * before the queue lock, which is released before the callback runs so that the callback can write
 * again.
 */
#include "platform/headless/headless.h"

#include "platform/resources.h"

namespace platform::headless {

// ---- faults and calls ------------------------------------------------------------------

void FaultsAndCalls::fail(Call call, int nth) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto i = static_cast<std::size_t>(call);
  // A fault counts from now: with 2 calls asked so far, nth 1 stores 3, so the next call fails and
  // the one after it works again.
  fail_at_[i] = nth == always ? always : asked_[i] + nth;
}

void FaultsAndCalls::clear_faults() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The asked_ counts stay, which does no harm because fail() adds to them.
  fail_at_ = filled(never);
}

bool FaultsAndCalls::fails(Call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto i = static_cast<std::size_t>(call);
  // Asking counts as a call, so a device method must ask once per call or planned faults land
  // early.
  const int asked = ++asked_[i];
  return fail_at_[i] == always || fail_at_[i] == asked;
}

void FaultsAndCalls::record(Call call, std::uint64_t argument) {
  std::lock_guard<std::mutex> lock(mutex_);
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

// ---- virtual wave-out device -----------------------------------------------------------

VirtualWaveOut::~VirtualWaveOut() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      // Set under the queue lock, so the worker cannot miss it between testing its condition and
      // going to sleep.
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
}

void VirtualWaveOut::use_thread() {
  if (!thread_.joinable()) thread_ = std::thread([this] { thread_main(); });
}

void VirtualWaveOut::thread_main() {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || target_ > delivered_to_; });
    if (stopping_) return;
    const std::uint64_t target = target_;
    // Delivery takes the queue lock itself, and so does a callback that writes, so it cannot be
    // held here.
    lock.unlock();
    deliver_until(target);
    lock.lock();
    // Stores the copied target, not target_: an advance that came in meanwhile still leaves
    // target_ ahead and gets another pass.
    delivered_to_ = target;
    caught_up_.notify_all();
  }
}

// With a worker this just posts the new target and returns; settle() waits for the result. Without
// one, the callbacks have run by the time it returns.
void VirtualWaveOut::advance_to(std::uint64_t sample) {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      target_ = sample;
    }
    wake_.notify_all();
    return;
  }
  deliver_until(sample);
}

void VirtualWaveOut::settle() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> lock(queue_mutex_);
  caught_up_.wait(lock, [this] { return delivered_to_ >= target_; });
}

std::size_t VirtualWaveOut::queued() const {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return queue_.size();
}

// Stops at the first buffer that finishes, even short of the sample asked for, so the caller can
// notify without the queue lock and then call again. Null means the clock has arrived.
WaveHeader* VirtualWaveOut::play_until(std::uint64_t sample) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  WaveHeader* finished = nullptr;
  while (finished == nullptr && clock_ < sample) {
    // An idle device lets the time pass: a buffer written later starts then.
    if (queue_.empty()) {
      clock_ = sample;
      break;
    }
    clock_ += queue_.play(nullptr, static_cast<std::size_t>(sample - clock_), finished);
  }
  // Only whole buffers go to the played stream, as they finish.
  if (finished != nullptr)
    played_.insert(played_.end(), finished->data, finished->data + finished->buffer_length);
  return finished;
}

void VirtualWaveOut::deliver_until(std::uint64_t sample) {
  // The notification may queue the buffer again; it then plays after those still waiting.
  std::lock_guard<std::mutex> delivering(delivery_mutex_);
  // open_ is tested before each buffer. The callback may write here, but reset and close take the
  // delivery lock already held and would deadlock.
  while (open_) {
    WaveHeader* finished = play_until(sample);
    if (finished == nullptr) break;
    notify(wom_done, finished);
  }
}

void VirtualWaveOut::notify(std::uint32_t message, WaveHeader* header) {
  if (callback_ != nullptr) callback_(handle_value, message, instance_, header);
}

std::uint32_t VirtualWaveOut::device_count() {
  hooks_.record(Call::wave_device_count, 0);
  // With no device present, fails() is not reached, so the call is recorded but does not use up a
  // planned fault.
  return present_ && !hooks_.fails(Call::wave_device_count) ? 1 : 0;
}

Result VirtualWaveOut::query_format(std::uint32_t device, const WaveFormat& format) {
  hooks_.record(Call::wave_query_format, device);
  if (hooks_.fails(Call::wave_query_format) || !present_ || device != 0) return failed;
  const bool supported = format.format_tag == wave_format_pcm && format.channels == 1 &&
                         format.samples_per_second == sample_rate && format.bits_per_sample == 8 &&
                         format.block_align == 1;
  return supported ? ok : failed;
}

Result VirtualWaveOut::open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
                            std::uintptr_t instance, WaveOut& handle) {
  hooks_.record(Call::wave_open, device);
  // A second open fails until close. Of the format just the rate is checked here; query_format
  // tests the rest.
  if (hooks_.fails(Call::wave_open) || open_ || !present_ || device != 0 ||
      format.samples_per_second != sample_rate)
    return failed;
  callback_ = callback;
  instance_ = instance;
  open_ = true;
  handle = handle_value;
  // Sent on the caller's thread before open returns, with the handle already filled in.
  notify(wom_open, nullptr);
  return ok;
}

Result VirtualWaveOut::prepare_header(WaveOut handle, WaveHeader& header) {
  hooks_.record(Call::wave_prepare_header, header.user);
  if (hooks_.fails(Call::wave_prepare_header) || handle != handle_value || !open_) return failed;
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return memory::WaveQueue::prepare(header);
}

Result VirtualWaveOut::unprepare_header(WaveOut handle, WaveHeader& header) {
  hooks_.record(Call::wave_unprepare_header, header.user);
  // Unlike prepare_header this does not need the device open, so headers can be unprepared after
  // close.
  if (hooks_.fails(Call::wave_unprepare_header) || handle != handle_value) return failed;
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return memory::WaveQueue::unprepare(header);
}

Result VirtualWaveOut::write(WaveOut handle, WaveHeader& header) {
  hooks_.record(Call::wave_write, header.user);
  if (hooks_.fails(Call::wave_write) || handle != handle_value || !open_) return failed;
  // Buffers play back to back; an idle device starts the new one at the current time.
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return queue_.write(header);
}

Result VirtualWaveOut::reset(WaveOut handle) {
  hooks_.record(Call::wave_reset, 0);
  if (hooks_.fails(Call::wave_reset) || handle != handle_value || !open_) return failed;
  // Wait for a notification in flight, then return every queued buffer, unplayed.
  std::lock_guard<std::mutex> delivering(delivery_mutex_);
  for (;;) {
    WaveHeader* header = nullptr;
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      header = queue_.pop();
    }
    if (header == nullptr) break;
    // Sent without the queue lock. The loop ends when the queue is empty, so a callback must stop
    // writing buffers before reset is called.
    notify(wom_done, header);
  }
  return ok;
}

Result VirtualWaveOut::close(WaveOut handle) {
  hooks_.record(Call::wave_close, 0);
  if (hooks_.fails(Call::wave_close) || handle != handle_value || !open_) return failed;
  std::lock_guard<std::mutex> delivering(delivery_mutex_);
  if (queued() != 0) return failed;  // still playing, as the real device says
  // The callback is cleared after this, since notify does nothing once it is null.
  notify(wom_close, nullptr);
  open_ = false;
  callback_ = nullptr;
  return ok;
}

// ---- the backend -------------------------------------------------------------------------

Headless::Headless(const Options& options)
    : options_(options),
      display_(rasteriser_, hooks_, options.row_padding),
      files_(options.module.empty() ? resources::embedded_module() : options.module, hooks_),
      wave_(hooks_, options.audio_device) {
  // From here the display's frames arrive at present(), which drives the audio clock.
  display_.set_present_sink(this);
  files_.set_time_of_day(options.time_of_day);
  if (options.audio_thread) wave_.use_thread();
}

void Headless::post_at_frame(std::uint64_t frame, std::uint32_t message, std::uintptr_t wparam) {
  scheduled_.push_back(Scheduled{frame, message, wparam, false});
}

void Headless::pump() {
  // The pass about to run draws frame frames_ + 1 first.
  for (Scheduled& s : scheduled_) {
    // Late entries are posted too. One that the window refuses stays unposted and is tried again
    // at the next pump.
    if (!s.posted && s.frame <= frames_ + 1) {
      s.posted = windowing_.post(s.message, s.wparam);
    }
  }
}

void Headless::present(const memory::FrameView& frame) {
  ++frames_;
  const auto refresh = static_cast<std::uint64_t>(options_.refresh_hz > 0 ? options_.refresh_hz : 70);
  // Multiplying the total before dividing keeps rounding from adding up: at a rate of 1000 and 70
  // Hz, frame 7 gives 100, where seven steps of 14 would give 98.
  wave_.advance_to(frames_ * sample_rate / refresh);
  // Comes after the audio has been advanced, and counts frames from the already raised number.
  if (observer_) observer_(frame, frames_);
}

}  // namespace platform::headless
