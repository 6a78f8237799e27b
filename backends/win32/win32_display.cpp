/*
 * Carries the display calls to DirectDraw and paces the flips. Each handle is a COM interface
 * pointer stored as a number, so a call turns it back into a pointer, refuses a null one and
 * passes on DirectDraw's own result code. The usual path runs from the first interface through
 * IDirectDraw4 to the surfaces and palette, and each object is released by its own handle. Flips
 * go through a pacer that decides whether a frame is shown and when, and is then told how long the
 * flip took.
 */
#include "backends/win32/win32_display.h"

#include <array>
#include <cstring>

#include "platform/display_mode.h"

namespace backends::win32 {

namespace {

// IID_IDirectDraw4, spelled out so that no import library is needed.
constexpr GUID iid_direct_draw4 = {
    0x9C59509A, 0x39BD, 0x11D1, {0x8C, 0x4A, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};

// The handle's type does not record which interface is behind it, so the caller must name the one
// it was made from; the cast checks nothing.
template <typename Interface, typename Handle>
Interface* object(Handle handle) {
  return reinterpret_cast<Interface*>(static_cast<std::uintptr_t>(handle));
}

template <typename Handle, typename Interface>
Handle handle_of(Interface* pointer) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The code passes through unchanged, so callers see DirectDraw's own failure values.
platform::Result result(HRESULT hr) { return static_cast<platform::Result>(hr); }

// Answers a null handle, a missing DirectDraw library, and a call that reports success but hands
// back no object.
constexpr platform::Result no_object = static_cast<platform::Result>(DDERR_INVALIDOBJECT);

std::int64_t counter_now() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

std::int64_t counter_frequency() {
  LARGE_INTEGER frequency{};
  // Falls back to 1 so that the divisions by the tick rate never divide by zero.
  return QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

static_assert(sizeof(PALETTEENTRY) == sizeof(platform::PaletteEntry));
// The record sizes of the 32-bit interface; the 64-bit one has wider pointers and
// takes its own sizes from the headers.
#if !defined(_WIN64)
static_assert(sizeof(DDSURFACEDESC2) == 124);
static_assert(sizeof(DDBLTFX) == 100);
#endif

}  // namespace

// Measures the time left again after every sleep, because Sleep may overrun or return early. At
// 10,000,000 ticks a second, 50,000 ticks left are 5 ms, so it sleeps 4; 15,000 ticks round down
// to 1 ms, so it only yields with Sleep(0) until the time has come. A moment already past returns
// at once.
void Win32Display::wait_until(std::int64_t due) const {
  for (;;) {
    const std::int64_t left = due - counter_now();
    if (left <= 0) return;
    const std::int64_t milliseconds = left * 1000 / pacer_.ticks_per_second();
    // Sleep for all but the last millisecond, then yield until the deadline.
    Sleep(milliseconds > 1 ? static_cast<DWORD>(milliseconds - 1) : 0);
  }
}

Win32Display::Win32Display(const Win32Windowing& windowing, bool refuse_display_modes)
    : windowing_(windowing),
      refuse_display_modes_(refuse_display_modes),
      pacer_(platform::refresh_hz, counter_frequency()) {
  // The library is loaded at run time, so the program starts even where it is missing; create_
  // then stays null and direct_draw_create reports the failure.
  library_ = LoadLibraryA("DDraw.dll");
  if (library_ != nullptr) {
    create_ = reinterpret_cast<DirectDrawCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(library_, "DirectDrawCreate")));
  }
  // Millisecond sleeps for the pacer.
  timer_period_set_ = timeBeginPeriod(1) == TIMERR_NOERROR;
}

Win32Display::~Win32Display() {
  // Each successful timeBeginPeriod needs its matching timeEndPeriod, hence the flag.
  if (timer_period_set_) timeEndPeriod(1);
  // No interface is released here. Callers must have let go of theirs first, since their code
  // lives in this library.
  if (library_ != nullptr) FreeLibrary(library_);
}

platform::Result Win32Display::direct_draw_create(DirectDrawFirst& first) {
  if (create_ == nullptr) return no_object;
  LPDIRECTDRAW created = nullptr;
  const HRESULT hr = create_(nullptr, &created, nullptr);
  // A failure keeps its own code, while success without an object becomes no_object, so ok always
  // comes with a usable handle. The other calls that create or look up an object do the same.
  if (FAILED(hr) || created == nullptr) return FAILED(hr) ? result(hr) : no_object;
  first = handle_of<DirectDrawFirst>(created);
  return platform::ok;
}

// The new interface carries a reference of its own: first stays valid, and both must be released.
platform::Result Win32Display::query_interface(DirectDrawFirst first, DirectDraw& device) {
  auto* from = object<IDirectDraw>(first);
  if (from == nullptr) return no_object;
  void* found = nullptr;
  const HRESULT hr = from->QueryInterface(iid_direct_draw4, &found);
  if (FAILED(hr) || found == nullptr) return FAILED(hr) ? result(hr) : no_object;
  device = handle_of<DirectDraw>(static_cast<IDirectDraw4*>(found));
  return platform::ok;
}

void Win32Display::release(DirectDrawFirst first) {
  if (auto* from = object<IDirectDraw>(first)) from->Release();
}

platform::Result Win32Display::set_cooperative_level(DirectDraw device, std::uint32_t flags) {
  auto* dd = object<IDirectDraw4>(device);
  if (dd == nullptr) return no_object;
  // The window is asked for at the time of the call, not kept from construction.
  return result(dd->SetCooperativeLevel(windowing_.window(), flags));
}

platform::Result Win32Display::set_display_mode(DirectDraw device, int width, int height,
                                                int bits_per_pixel, int refresh_rate,
                                                std::uint32_t flags) {
  auto* dd = object<IDirectDraw4>(device);
  if (dd == nullptr) return no_object;
  // Refused only after the handle check, and with the code DirectDraw uses for an unsupported
  // mode, so the caller takes the same path as for a real refusal.
  if (refuse_display_modes_) return static_cast<platform::Result>(DDERR_UNSUPPORTEDMODE);
  return result(dd->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height),
                                   static_cast<DWORD>(bits_per_pixel),
                                   static_cast<DWORD>(refresh_rate), flags));
}

platform::Result Win32Display::wait_for_vertical_blank(DirectDraw device, std::uint32_t flags) {
  auto* dd = object<IDirectDraw4>(device);
  if (dd == nullptr) return no_object;
  return result(dd->WaitForVerticalBlank(flags, nullptr));
}

platform::Result Win32Display::create_surface(DirectDraw device,
                                              const SurfaceDescription& description,
                                              Surface& surface) {
  auto* dd = object<IDirectDraw4>(device);
  if (dd == nullptr) return no_object;
  DDSURFACEDESC2 native{};
  native.dwSize = sizeof native;  // 124 on 32-bit Windows
  // DirectDraw reads only the fields these flags name. Just the back buffer count and the caps are
  // filled in; any other field named would be read as zero.
  native.dwFlags = description.flags;
  native.dwBackBufferCount = description.back_buffer_count;
  native.ddsCaps.dwCaps = description.caps;
  IDirectDrawSurface4* created = nullptr;
  const HRESULT hr = dd->CreateSurface(&native, &created, nullptr);
  if (FAILED(hr) || created == nullptr) return FAILED(hr) ? result(hr) : no_object;
  surface = handle_of<Surface>(created);
  return platform::ok;
}

platform::Result Win32Display::create_palette(DirectDraw device, std::uint32_t flags,
                                              const platform::PaletteEntries& entries,
                                              Palette& palette) {
  auto* dd = object<IDirectDraw4>(device);
  if (dd == nullptr) return no_object;
  std::array<PALETTEENTRY, 256> native{};
  for (std::size_t i = 0; i < native.size(); ++i)
    native[i] = PALETTEENTRY{entries[i].red, entries[i].green, entries[i].blue, entries[i].flags};
  IDirectDrawPalette* created = nullptr;
  const HRESULT hr = dd->CreatePalette(flags, native.data(), &created, nullptr);
  if (FAILED(hr) || created == nullptr) return FAILED(hr) ? result(hr) : no_object;
  palette = handle_of<Palette>(created);
  return platform::ok;
}

platform::Result Win32Display::restore_display_mode(DirectDraw device) {
  auto* dd = object<IDirectDraw4>(device);
  if (dd == nullptr) return no_object;
  return result(dd->RestoreDisplayMode());
}

void Win32Display::release(DirectDraw device) {
  if (auto* dd = object<IDirectDraw4>(device)) dd->Release();
}

platform::Result Win32Display::get_attached_surface(Surface surface, std::uint32_t caps,
                                                    Surface& attached) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  DDSCAPS2 wanted{};
  wanted.dwCaps = caps;
  IDirectDrawSurface4* found = nullptr;
  // DirectDraw adds a reference to the surface it returns, so the caller has to release this
  // handle as well as the one it came from.
  const HRESULT hr = s->GetAttachedSurface(&wanted, &found);
  if (FAILED(hr) || found == nullptr) return FAILED(hr) ? result(hr) : no_object;
  attached = handle_of<Surface>(found);
  return platform::ok;
}

platform::Result Win32Display::get_pixel_format(Surface surface, SurfacePixelFormat& format) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  DDPIXELFORMAT native{};
  native.dwSize = sizeof native;
  const HRESULT hr = s->GetPixelFormat(&native);
  if (FAILED(hr)) return result(hr);
  format.size = native.dwSize;
  format.red_mask = native.dwRBitMask;
  format.green_mask = native.dwGBitMask;
  format.blue_mask = native.dwBBitMask;
  return platform::ok;
}

platform::Result Win32Display::set_palette(Surface surface, Palette palette) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  // The surface takes its own reference to the palette, so the caller's handle is still the
  // caller's to release. A null palette handle detaches the current one.
  return result(s->SetPalette(object<IDirectDrawPalette>(palette)));
}

// Shows the back buffer at the time the pacer picks, or not at all. A skipped frame also returns
// ok, so the caller cannot tell it from a shown one; no buffers are swapped then, and the next
// frame is drawn over the same back buffer.
platform::Result Win32Display::flip(Surface surface, std::uint32_t flags) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  if (!refresh_asked_) {
    // Once the show's mode is set: a flip that waits for the vertical blank is shown on
    // the monitor's refresh, whatever it runs at.
    refresh_asked_ = true;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // Windows reports a frequency of 0 or 1 for the hardware's default rate, which says nothing
    // about the real one, so the pacer keeps its own period then. At 10,000,000 ticks a second, 60
    // Hz gives a period of 166,666 ticks.
    if ((flags & DDFLIP_WAIT) != 0 && EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
        mode.dmDisplayFrequency > 1)
      pacer_.set_display_period(pacer_.ticks_per_second() / mode.dmDisplayFrequency);
  }
  const pacing::Plan plan = pacer_.plan(counter_now());
  // A newer frame is due before this one could be shown: the show draws that one at once.
  if (!plan.show) return platform::ok;
  wait_until(plan.present_at);
  // Read again after the wait, so that the pacer gets the time spent in Flip alone and not the
  // sleep before it.
  const std::int64_t started = counter_now();
  const HRESULT hr = s->Flip(nullptr, flags);
  pacer_.presented(started, counter_now());
  return result(hr);
}

platform::Result Win32Display::lock(Surface surface, std::uint32_t flags, LockedSurface& locked) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  DDSURFACEDESC2 description{};
  description.dwSize = sizeof description;
  // The null rectangle locks the whole surface. The pointer holds only until unlock, and rows must
  // be stepped by the returned pitch, which can be wider than the visible pixels.
  const HRESULT hr = s->Lock(nullptr, &description, flags, nullptr);
  if (FAILED(hr)) return result(hr);
  locked.base = static_cast<std::uint8_t*>(description.lpSurface);
  locked.pitch = static_cast<std::int32_t>(description.lPitch);
  return platform::ok;
}

platform::Result Win32Display::unlock(Surface surface) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  return result(s->Unlock(nullptr));
}

platform::Result Win32Display::blt_colour_fill(Surface surface, std::uint32_t value,
                                               std::uint32_t flags) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  DDBLTFX effects{};
  effects.dwSize = sizeof effects;  // 100 on 32-bit Windows
  // The value is a raw pixel in the surface's own format: a palette index at 8 bits, packed colour
  // bits at 16. With no rectangles and no source the fill covers the whole surface, and DirectDraw
  // reads this field only when the flags ask for a colour fill.
  effects.dwFillColor = value;
  return result(s->Blt(nullptr, nullptr, nullptr, flags, &effects));
}

platform::Result Win32Display::get_dc(Surface surface, DeviceContext& context) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  HDC dc = nullptr;
  // DirectDraw keeps the surface locked while the context is out, so release_dc must come before
  // the next lock or flip of it.
  const HRESULT hr = s->GetDC(&dc);
  if (FAILED(hr) || dc == nullptr) return FAILED(hr) ? result(hr) : no_object;
  context = handle_of<DeviceContext>(dc);
  return platform::ok;
}

platform::Result Win32Display::release_dc(Surface surface, DeviceContext context) {
  auto* s = object<IDirectDrawSurface4>(surface);
  if (s == nullptr) return no_object;
  return result(s->ReleaseDC(reinterpret_cast<HDC>(static_cast<std::uintptr_t>(context))));
}

void Win32Display::release(Surface surface) {
  // Gives back one reference; the surface itself goes when the last one does. A null handle is
  // ignored, so releasing something that was never made does nothing.
  if (auto* s = object<IDirectDrawSurface4>(surface)) s->Release();
}

void Win32Display::release(Palette palette) {
  if (auto* p = object<IDirectDrawPalette>(palette)) p->Release();
}

}  // namespace backends::win32
