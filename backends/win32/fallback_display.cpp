/*
 * Passes display calls to the exclusive device until a call that sets the display up fails, then
 * rebuilds what had been made on the emulated device and works with that one from then on. While
 * exclusive, successful calls are noted in built_. switch_over releases those objects, makes them
 * again and pairs old and new handles in moved_, through which the to overloads keep the caller's
 * old handles working. The failed call is then repeated on the emulated device, and the caller
 * gets that result. Nothing here sets emulated_ back to false.
 */
#include "backends/win32/fallback_display.h"

namespace backends::win32 {

// With start_emulated the calls go straight to the emulated device, and switch_over returns at
// once.
FallbackDisplay::FallbackDisplay(DisplayDevice& exclusive, DisplayDevice& emulated,
                                 FallbackEvents& events, bool start_emulated)
    : exclusive_(exclusive),
      emulated_device_(emulated),
      events_(events),
      emulated_(start_emulated) {}

// A handle without an entry in moved_, such as one made after the switch, passes through
// unchanged. none is never translated, even though an empty entry holds none too.
DirectDraw FallbackDisplay::to(DirectDraw device) const {
  return device != DirectDraw::none && device == moved_.device ? moved_.device_to : device;
}

Surface FallbackDisplay::to(Surface surface) const {
  if (surface == Surface::none) return surface;
  if (surface == moved_.primary) return moved_.primary_to;
  if (surface == moved_.back) return moved_.back_to;
  return surface;
}

Palette FallbackDisplay::to(Palette palette) const {
  return palette != Palette::none && palette == moved_.palette ? moved_.palette_to : palette;
}

// A window is reported once, not again on each call for it. told_ is set before the event, so a
// call back into here from the listener does not report it a second time.
void FallbackDisplay::tell(WindowHandle window) {
  if (window == WindowHandle::none || window == told_) return;
  told_ = window;
  events_.emulated_for(window);
}

bool FallbackDisplay::leave_exclusive() { return switch_over(); }

// Returns false at the first step of the rebuild that fails. emulated_ is already true by then, so
// the display stays on the emulated device either way, and a second call returns true without
// doing anything.
bool FallbackDisplay::switch_over() {
  if (emulated_) return true;
  // A copy, because built_ is cleared before the rebuild that reads it.
  const Built was = built_;
  // The exclusive objects go first, newest first, and the desktop's mode comes back.
  if (was.palette != Palette::none) exclusive_.release(was.palette);
  if (was.back != Surface::none) exclusive_.release(was.back);
  if (was.primary != Surface::none) exclusive_.release(was.primary);
  // The mode and the cooperative level are given back through the device, so the device itself is
  // released after both.
  if (was.mode) exclusive_.restore_display_mode(was.device);
  if (was.cooperative) exclusive_.set_cooperative_level(was.device, was.window, ddscl_normal);
  if (was.device != DirectDraw::none) exclusive_.release(was.device);
  emulated_ = true;
  built_ = Built{};
  moved_ = Moved{};
  // With no device made yet there is nothing to remake: the switch then only changes the state and
  // reports the window, if one is known.
  if (was.device != DirectDraw::none) {
    // The same objects on the memory display, in the order the show made them.
    DisplayDevice& to_device = emulated_device_;
    DirectDrawFirst first = DirectDrawFirst::none;
    if (to_device.direct_draw_create(first) != ok) return false;
    DirectDraw device = DirectDraw::none;
    const Result queried = to_device.query_interface(first, device);
    // The first interface only serves to get the device, and goes whether or not the query worked.
    to_device.release(first);
    if (queried != ok) return false;
    // From here the old device handle is translated: if it was 3 and the new one is 7, to(3) gives
    // 7.
    moved_.device = was.device;
    moved_.device_to = device;
    // cooperative is noted only for the exclusive level, so a normal level is not repeated here.
    if (was.cooperative &&
        to_device.set_cooperative_level(device, was.window, was.cooperative_flags) != ok)
      return false;
    if (was.mode && to_device.set_display_mode(device, was.width, was.height,
                                               was.bits_per_pixel, was.refresh_rate,
                                               was.mode_flags) != ok)
      return false;
    if (was.primary != Surface::none) {
      if (to_device.create_surface(device, was.chain, moved_.primary_to) != ok) return false;
      // The old handle is entered only once its new surface exists, so that no call is led to a
      // surface that could not be made. The back buffer and the palette below follow the same
      // order.
      moved_.primary = was.primary;
    }
    if (was.back != Surface::none) {
      // The back buffer belongs to the chain created above, so it is fetched from the new primary
      // with the caps the show used, not created.
      if (to_device.get_attached_surface(moved_.primary_to, was.back_caps, moved_.back_to) != ok)
        return false;
      moved_.back = was.back;
    }
    if (was.palette != Palette::none) {
      if (to_device.create_palette(device, was.palette_flags, was.entries, moved_.palette_to) !=
          ok)
        return false;
      moved_.palette = was.palette;
      // Attached again only if the show had attached it; otherwise its own set_palette call does
      // so later.
      if (was.palette_attached &&
          to_device.set_palette(moved_.primary_to, moved_.palette_to) != ok)
        return false;
    }
  }
  // Last, so that the listener hears of the window when the remade objects are in place.
  tell(was.window);
  return true;
}

Result FallbackDisplay::direct_draw_create(DirectDrawFirst& first) {
  if (!emulated_) {
    if (exclusive_.direct_draw_create(first) == ok) {
      // Remembered so that query_interface and release still know this handle as the exclusive
      // device's after a switch.
      exclusive_first_ = first;
      return ok;
    }
    switch_over();
  }
  return emulated_device_.direct_draw_create(first);
}

Result FallbackDisplay::query_interface(DirectDrawFirst first, DirectDraw& device) {
  if (!emulated_) {
    if (exclusive_.query_interface(first, device) == ok) {
      built_.device = device;
      return ok;
    }
    switch_over();
  }
  // Any other first interface came from the emulated device and can be asked directly.
  if (first == DirectDrawFirst::none || first != exclusive_first_)
    return emulated_device_.query_interface(first, device);
  // The show holds the exclusive device's first interface: the memory display's own serves.
  DirectDrawFirst own = DirectDrawFirst::none;
  if (emulated_device_.direct_draw_create(own) != ok) return failed;
  const Result queried = emulated_device_.query_interface(own, device);
  emulated_device_.release(own);
  return queried;
}

void FallbackDisplay::release(DirectDrawFirst first) {
  // This interface goes back to the device that made it even after the switch, since switch_over
  // does not release it.
  if (first != DirectDrawFirst::none && first == exclusive_first_) {
    exclusive_first_ = DirectDrawFirst::none;
    exclusive_.release(first);
    return;
  }
  if (emulated_) emulated_device_.release(first);
  else exclusive_.release(first);
}

Result FallbackDisplay::set_cooperative_level(DirectDraw device, WindowHandle window,
                                              std::uint32_t flags) {
  const bool taking = (flags & ddscl_exclusive) != 0;
  if (!emulated_) {
    const Result result = exclusive_.set_cooperative_level(device, window, flags);
    // Only a refused exclusive level leads to the switch; a refused normal level is simply
    // returned.
    if (result == ok || !taking) {
      if (result == ok && device == built_.device) {
        built_.cooperative = taking;
        built_.window = window;
        built_.cooperative_flags = flags;
      }
      return result;
    }
    // Noted although the call failed, so that switch_over can report this window.
    built_.window = window;
    switch_over();
  }
  const Result result = emulated_device_.set_cooperative_level(to(device), window, flags);
  // This matters when the display was emulated before the call; if the switch above has just
  // reported the window, tell does nothing.
  if (result == ok && taking) tell(window);
  return result;
}

Result FallbackDisplay::set_display_mode(DirectDraw device, int width, int height,
                                         int bits_per_pixel, int refresh_rate,
                                         std::uint32_t flags) {
  if (!emulated_) {
    if (exclusive_.set_display_mode(device, width, height, bits_per_pixel, refresh_rate, flags) ==
        ok) {
      // Noted only on success: switch_over repeats a mode that was in force, while a refused one
      // is asked for by the call after the switch.
      built_.mode = true;
      built_.width = width;
      built_.height = height;
      built_.bits_per_pixel = bits_per_pixel;
      built_.refresh_rate = refresh_rate;
      built_.mode_flags = flags;
      return ok;
    }
    switch_over();
  }
  return emulated_device_.set_display_mode(to(device), width, height, bits_per_pixel,
                                           refresh_rate, flags);
}

Result FallbackDisplay::wait_for_vertical_blank(DirectDraw device, std::uint32_t flags) {
  // A failure here is returned without a switch, as it is for flip, lock, unlock, the fill, the
  // pixel format and the device contexts. To switch at such a time, a caller uses leave_exclusive.
  if (!emulated_) return exclusive_.wait_for_vertical_blank(device, flags);
  return emulated_device_.wait_for_vertical_blank(to(device), flags);
}

Result FallbackDisplay::create_surface(DirectDraw device, const SurfaceDescription& description,
                                       Surface& surface) {
  if (!emulated_) {
    if (exclusive_.create_surface(device, description, surface) == ok) {
      built_.primary = surface;
      // The description is kept because switch_over creates the chain again from it.
      built_.chain = description;
      return ok;
    }
    switch_over();
  }
  return emulated_device_.create_surface(to(device), description, surface);
}

Result FallbackDisplay::create_palette(DirectDraw device, std::uint32_t flags,
                                       const PaletteEntries& entries, Palette& palette) {
  if (!emulated_) {
    if (exclusive_.create_palette(device, flags, entries, palette) == ok) {
      built_.palette = palette;
      built_.palette_flags = flags;
      built_.entries = entries;
      // A new palette counts as attached only after set_palette succeeds with it.
      built_.palette_attached = false;
      return ok;
    }
    switch_over();
  }
  return emulated_device_.create_palette(to(device), flags, entries, palette);
}

Result FallbackDisplay::restore_display_mode(DirectDraw device) {
  if (!emulated_) {
    // Cleared whatever the call returns, so a later switch neither restores this mode again nor
    // sets it on the emulated device.
    if (device == built_.device) built_.mode = false;
    return exclusive_.restore_display_mode(device);
  }
  return emulated_device_.restore_display_mode(to(device));
}

void FallbackDisplay::release(DirectDraw device) {
  if (!emulated_) {
    // Everything noted goes with the device, so a switch after this has nothing to release or
    // remake.
    if (device == built_.device) built_ = Built{};
    exclusive_.release(device);
    return;
  }
  emulated_device_.release(to(device));
  // Cleared after the release, which still needs the translation.
  if (device == moved_.device) moved_ = Moved{};
}

Result FallbackDisplay::get_attached_surface(Surface surface, std::uint32_t caps,
                                             Surface& attached) {
  if (!emulated_) {
    if (exclusive_.get_attached_surface(surface, caps, attached) == ok) {
      // Only the noted primary's back buffer is kept, as that is the one switch_over fetches
      // again.
      if (surface == built_.primary) {
        built_.back = attached;
        built_.back_caps = caps;
      }
      return ok;
    }
    switch_over();
  }
  return emulated_device_.get_attached_surface(to(surface), caps, attached);
}

Result FallbackDisplay::get_pixel_format(Surface surface, PixelFormat& format) {
  if (!emulated_) return exclusive_.get_pixel_format(surface, format);
  return emulated_device_.get_pixel_format(to(surface), format);
}

Result FallbackDisplay::set_palette(Surface surface, Palette palette) {
  if (!emulated_) {
    if (exclusive_.set_palette(surface, palette) == ok) {
      // switch_over can attach only the noted palette to the noted primary, so no other pair is
      // recorded.
      if (surface == built_.primary && palette == built_.palette && palette != Palette::none)
        built_.palette_attached = true;
      return ok;
    }
    switch_over();
  }
  return emulated_device_.set_palette(to(surface), to(palette));
}

Result FallbackDisplay::flip(Surface surface, std::uint32_t flags) {
  if (!emulated_) return exclusive_.flip(surface, flags);
  return emulated_device_.flip(to(surface), flags);
}

Result FallbackDisplay::lock(Surface surface, std::uint32_t flags, LockedSurface& locked) {
  if (!emulated_) return exclusive_.lock(surface, flags, locked);
  return emulated_device_.lock(to(surface), flags, locked);
}

Result FallbackDisplay::unlock(Surface surface) {
  if (!emulated_) return exclusive_.unlock(surface);
  return emulated_device_.unlock(to(surface));
}

Result FallbackDisplay::blt_colour_fill(Surface surface, std::uint32_t value,
                                        std::uint32_t flags) {
  if (!emulated_) return exclusive_.blt_colour_fill(surface, value, flags);
  return emulated_device_.blt_colour_fill(to(surface), value, flags);
}

Result FallbackDisplay::get_dc(Surface surface, DeviceContext& context) {
  if (!emulated_) return exclusive_.get_dc(surface, context);
  // On the emulated side the context comes from events_, which is handed the device and the
  // translated surface; release_dc gives it back the same way.
  return events_.get_dc(emulated_device_, to(surface), context);
}

Result FallbackDisplay::release_dc(Surface surface, DeviceContext context) {
  if (!emulated_) return exclusive_.release_dc(surface, context);
  return events_.release_dc(emulated_device_, to(surface), context);
}

void FallbackDisplay::release(Surface surface) {
  if (!emulated_) {
    if (surface != Surface::none && surface == built_.primary) {
      // The head of the chain takes its back buffer and the palette's attachment with it.
      built_.primary = Surface::none;
      built_.back = Surface::none;
      built_.palette_attached = false;
    } else if (surface != Surface::none && surface == built_.back) {
      built_.back = Surface::none;
    }
    exclusive_.release(surface);
    return;
  }
  emulated_device_.release(to(surface));
  // Both handles are dropped after the release. Otherwise a later surface with the same handle
  // value would be translated to the released one.
  if (surface == moved_.primary) moved_.primary = moved_.primary_to = Surface::none;
  if (surface == moved_.back) moved_.back = moved_.back_to = Surface::none;
}

void FallbackDisplay::release(Palette palette) {
  if (!emulated_) {
    if (palette != Palette::none && palette == built_.palette) {
      // Forgotten here, so that a later switch does not release the palette a second time.
      built_.palette = Palette::none;
      built_.palette_attached = false;
    }
    exclusive_.release(palette);
    return;
  }
  emulated_device_.release(to(palette));
  // As with surfaces, the pair is dropped only after the translated handle has been released.
  if (palette == moved_.palette) moved_.palette = moved_.palette_to = Palette::none;
}

}  // namespace backends::win32
