// The show in a web page: the functions the page calls. The page owns the main loop; it
// starts the show, calls one pass of its loop at a time, hands Escape and a close in, hands
// each queued sound buffer to its audio thread once, says which that thread has played and
// puts the presented frames on its canvas.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/pacing/frame_pacer.h"
#include "backends/web/web_platform.h"
#include "backends/widening/widening.h"
#include "platform/display_mode.h"
#include "platform/sound_output.h"
#include "shell/show.h"
#include "tools/command_line.h"

namespace {

struct Session {
  explicit Session(const backends::web::Options& options) : host(options) {}
  backends::web::WebPlatform host;
  std::unique_ptr<shell::Show> show;
  bool running = false;
  int exit_code = 0;
  platform::SoundBuffer taken{};  // the buffer of the last web_audio_take
  // The same rule as the native screens, on the page's clock in microseconds.
  backends::pacing::FramePacer pacer{platform::refresh_hz, 1'000'000};
};

// The page has one show; the exported functions reach it here.
std::unique_ptr<Session> session;
std::string last_error;

// What the page's query asks of every show it starts, read by intro-capture's rules:
// ?seed=S as --seed S, ?escape=F[,F..] as --escape-at (repeated ones add up), ?loop alone,
// and for the page's test ?digests alone (the first frames' digests are kept).
struct Query {
  std::optional<std::uint64_t> seed;
  std::vector<std::uint64_t> escapes;
  bool loop = false;
  bool digests = false;
};
Query query;

// Reads one item of the query; false, with why in last_error, when it is refused.
bool read_query_item(std::string_view name, std::optional<std::string_view> value) {
  // Quoted as the address has it, control characters percent-encoded again.
  std::string given = "?" + std::string(name);
  if (value) {
    given += '=';
    for (const char c : *value) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7F) {
        given += c;
        continue;
      }
      constexpr char hex[] = "0123456789ABCDEF";
      ((given += '%') += hex[byte >> 4]) += hex[byte & 15];
    }
  }
  if (name == "loop" || name == "digests") {
    if (!value) return (name == "loop" ? query.loop : query.digests) = true;
    last_error = "bad " + given + ": ?" + std::string(name) + " takes no value";
    return false;
  }
  if (!value) {
    last_error = "bad " + given + ": it needs a value, as ?" + std::string(name) + "=" +
                 (name == "seed" ? "S" : "F[,F...]");
    return false;
  }
  if (name == "seed") {
    std::uint64_t seed = 0;
    if (query.seed) {
      last_error = "bad " + given + ": one seed only";
    } else if (command_line::read_number(*value, seed, 0)) {
      query.seed = seed;
      return true;
    } else {
      last_error = "bad " + given + ": a whole number from 0 to 18446744073709551615, digits only";
    }
    return false;
  }
  // escape: the frames, all or none.
  std::vector<std::uint64_t> frames;
  if (command_line::read_frame_list(*value, frames)) {
    query.escapes.insert(query.escapes.end(), frames.begin(), frames.end());
    return true;
  }
  last_error = "bad " + given + ": frame numbers from 1, digits only, between commas";
  return false;
}

int fail(const std::exception& e) {
  last_error = e.what();
  if (session) session->running = false;
  return -1;
}

// The page's numbers are doubles: only whole ones from 0 below 2^64 become counts, as
// anything else (NaN, negative, fractional, too large) has no such value.
std::optional<std::uint64_t> whole_number(double value) {
  constexpr double limit = 18446744073709551616.0;  // 2^64
  if (!(value >= 0 && value < limit) || std::trunc(value) != value) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

extern "C" {

// One item of the page's query, name and value (value_length bytes; -1: no "=" at all),
// decoded from the address: 1 when taken, 0 when refused (web_error() says why, quoting
// the item). Items of other names are not the show's and are left alone (1).
EMSCRIPTEN_KEEPALIVE int web_query(const char* name, const char* value, int value_length) {
  const std::string_view item = name;
  if (item != "seed" && item != "escape" && item != "loop" && item != "digests") return 1;
  std::optional<std::string_view> text;
  if (value_length >= 0) text = std::string_view(value, static_cast<std::size_t>(value_length));
  return read_query_item(item, text) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int web_query_loop() { return query.loop ? 1 : 0; }

// Starts the show: 1 when it runs, 0 when it ended at once, -1 on a start-up error. The
// seed is the time of day, unless the query named one; the query's escapes are posted.
EMSCRIPTEN_KEEPALIVE int web_start(double seed, int virtual_audio) {
  const std::optional<std::uint64_t> time_of_day = whole_number(seed);
  if (!time_of_day) {
    last_error = "the seed is not a whole number from 0 below 2^64";
    return -1;
  }
  try {
    backends::web::Options options;
    options.time_of_day = query.seed.value_or(*time_of_day);
    options.virtual_audio = virtual_audio != 0;
    options.digests = query.digests;
    // The last show goes first, so that the new one takes its memory instead of more.
    session.reset();
    session = std::make_unique<Session>(options);
    session->show = std::make_unique<shell::Show>(session->host.platform());
    session->running = session->show->start();
    for (const std::uint64_t frame : query.escapes) session->host.escape_at(frame);
    if (!session->running) session->exit_code = session->show->exit_code();
    return session->running ? 1 : 0;
  } catch (const std::exception& e) {
    return fail(e);
  }
}

// One pass of the show's loop: 1 while the show runs, 0 once it has ended, -1 on error.
EMSCRIPTEN_KEEPALIVE int web_pass() {
  if (!session || !session->running) return 0;
  try {
    if (session->show->pass()) return 1;
    session->running = false;
    session->exit_code = session->show->finish();
    return 0;
  } catch (const std::exception& e) {
    return fail(e);
  }
}

EMSCRIPTEN_KEEPALIVE double web_frames() {
  return session ? static_cast<double>(session->host.frames_presented()) : 0;
}

// The last presented frame, 320 x 200 RGBA.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_rgba() {
  return session ? session->host.rgba().data() : nullptr;
}

// Frame n's digest (the page's test hooks read it); 0 unless the query asked for ?digests.
EMSCRIPTEN_KEEPALIVE std::uint32_t web_digest(double frame) {
  const std::optional<std::uint64_t> n = whole_number(frame);
  return session && n ? session->host.digest(*n) : 0;
}

// How many frames the show should have presented when the page draws at `now_ms` (its
// animation callback's time, once a refresh): the page runs passes until then and shows
// the newest frame. Far behind (a page that stalled), the schedule starts afresh. A time
// that is not a page's clock reading (NaN, negative, beyond centuries) asks for none.
EMSCRIPTEN_KEEPALIVE double web_frames_due(double now_ms) {
  if (!session) return 0;
  const auto drawn = static_cast<std::int64_t>(session->host.frames_presented());
  constexpr double latest_ms = 1e13;
  if (!(now_ms >= 0 && now_ms < latest_ms)) return static_cast<double>(drawn);
  const auto now = static_cast<std::int64_t>(now_ms * 1000);
  return static_cast<double>(session->pacer.due_frames(now, drawn));
}

// Starts the schedule afresh at the next call: for a page that comes back after it was
// hidden, so that it goes on from there instead of catching up the time away.
EMSCRIPTEN_KEEPALIVE void web_pace_restart() {
  if (session) session->pacer.restart();
}

// The screen, its refresh and the sound's rate, so that the page takes them from the show.
EMSCRIPTEN_KEEPALIVE int web_screen_width() { return platform::screen_width; }
EMSCRIPTEN_KEEPALIVE int web_screen_height() { return platform::screen_height; }
EMSCRIPTEN_KEEPALIVE int web_refresh_hz() { return platform::refresh_hz; }
EMSCRIPTEN_KEEPALIVE int web_sample_rate() { return static_cast<int>(platform::show_sample_rate); }

// The picture's place in a box of width x height, by the rule every presenter widens by:
// part 0, 1, 2, 3 of the largest 4:3 area, centred, are its x, y, width and height.
EMSCRIPTEN_KEEPALIVE int web_four_by_three(int width, int height, int part) {
  const backends::widening::Area area = backends::widening::four_by_three_area(width, height);
  const std::array<int, 4> parts{area.x, area.y, area.width, area.height};
  return part >= 0 && part < 4 ? parts[static_cast<std::size_t>(part)] : 0;
}

EMSCRIPTEN_KEEPALIVE int web_scene() { return session ? session->show->scene_number() : 0; }

EMSCRIPTEN_KEEPALIVE int web_exit_code() { return session ? session->exit_code : 0; }

EMSCRIPTEN_KEEPALIVE const char* web_error() { return last_error.c_str(); }

EMSCRIPTEN_KEEPALIVE int web_key_escape() {
  return session && session->host.windowing().post(platform::WindowEvent::escape);
}

EMSCRIPTEN_KEEPALIVE int web_close() {
  return session && session->host.windowing().post(platform::WindowEvent::close);
}

EMSCRIPTEN_KEEPALIVE int web_escape_at(double frame) {
  const std::optional<std::uint64_t> n = whole_number(frame);
  return session && n && *n >= 1 && session->host.escape_at(*n);
}

// Hands the oldest queued sound buffer over to the page's audio thread: its ticket (from 1),
// or 0 when none is queued. web_audio_samples() and web_audio_length() are its samples,
// unsigned 8-bit, to be copied before the next pass.
EMSCRIPTEN_KEEPALIVE double web_audio_take() {
  if (!session) return 0;
  return static_cast<double>(session->host.sound().take(session->taken));
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_audio_samples() {
  return session ? session->taken.samples : nullptr;
}

EMSCRIPTEN_KEEPALIVE int web_audio_length() {
  return session ? static_cast<int>(session->taken.length) : 0;
}

// The page's audio thread has played the buffer of this ticket: the show is told during the
// call when it is the oldest one handed over (one a reset took back is let be). 1; 0 for a
// ticket that is no whole number; -1 on error.
EMSCRIPTEN_KEEPALIVE int web_audio_played(double ticket) {
  const std::optional<std::uint64_t> n = whole_number(ticket);
  if (!session || !n) return 0;
  try {
    session->host.sound().played(*n);
    return 1;
  } catch (const std::exception& e) {
    return fail(e);
  }
}

// The first ticket still to be played: the show took back those before (it stopped the
// music), and the page's audio thread is to drop what it holds of them.
EMSCRIPTEN_KEEPALIVE double web_audio_kept_from() {
  return session ? static_cast<double>(session->host.sound().kept_from()) : 1;
}

EMSCRIPTEN_KEEPALIVE double web_audio_done() {
  return session ? static_cast<double>(session->host.sound().buffers_done()) : 0;
}

}  // extern "C"
