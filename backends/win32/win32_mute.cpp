#include "backends/win32/win32_mute.h"

namespace backends::win32 {

Win32Mute::Win32Mute() : QueuedSound(QueuedAtClose::refuse) {
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!QueryPerformanceFrequency(&frequency_) || frequency_.QuadPart <= 0)
    frequency_.QuadPart = 1000;
}

Win32Mute::~Win32Mute() {
  close_device();
  if (stop_ != nullptr) CloseHandle(stop_);
}

std::uint64_t Win32Mute::now() const {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const auto ticks = static_cast<std::uint64_t>(counter.QuadPart - opened_at_.QuadPart);
  const auto frequency = static_cast<std::uint64_t>(frequency_.QuadPart);
  // In two parts, so that a fast counter cannot overflow.
  return ticks / frequency * platform::show_sample_rate +
         ticks % frequency * platform::show_sample_rate / frequency;
}

bool Win32Mute::open_device() {
  if (stop_ == nullptr) return false;
  ResetEvent(stop_);
  // The clock counts from the opening, as the samples played do.
  QueryPerformanceCounter(&opened_at_);
  opened_at_.QuadPart -= static_cast<LONGLONG>(samples_played() * static_cast<std::uint64_t>(
                                                   frequency_.QuadPart) / platform::show_sample_rate);
  clock_ = CreateThread(nullptr, 0, &Win32Mute::clock_main, this, 0, nullptr);
  if (clock_ == nullptr) return false;
  SetThreadPriority(clock_, THREAD_PRIORITY_HIGHEST);
  return true;
}

void Win32Mute::close_device() {
  if (clock_ == nullptr) return;
  SetEvent(stop_);
  WaitForSingleObject(clock_, INFINITE);
  CloseHandle(clock_);
  clock_ = nullptr;
}

DWORD WINAPI Win32Mute::clock_main(void* self) {
  auto& device = *static_cast<Win32Mute*>(self);
  // A few milliseconds between looks: far less than a buffer's length.
  while (WaitForSingleObject(device.stop_, 5) == WAIT_TIMEOUT) device.play_until(device.now());
  return 0;
}

}  // namespace backends::win32
