#pragma once
// System services on a POSIX system: the embedded tune, a private per-user place for the
// module file, plain file calls and the real clock.
#include "platform/system_services.h"

namespace backends::posix {

// Every file call works relative to the module file's folder, opened once and held: not
// through a link, and only when it is this user's and no one else can write to it. A folder
// swapped for another (or for a link) under its name afterwards changes nothing: the file
// made, read, renamed and deleted is the one in the folder that was checked.
class PosixSystem final : public platform::SystemServices {
 public:
  PosixSystem() = default;
  ~PosixSystem() override;
  PosixSystem(const PosixSystem&) = delete;
  PosixSystem& operator=(const PosixSystem&) = delete;

  bool find_resource(const char* type, const char* name,
                     std::span<const std::uint8_t>& bytes) override;
  // "aa.mod" in a folder of this object's own, made at the first call with mkdtemp: in
  // $XDG_RUNTIME_DIR when that is a private directory of this user, else in "intro" under
  // the user's cache directory ($XDG_CACHE_HOME or $HOME/.cache, made 0700), else in
  // $TMPDIR or /tmp. A place where the tune cannot be written whole (full, over a quota,
  // failing, read-only) is passed over, leaving nothing there; where none can take it,
  // throws std::runtime_error naming the last one tried and the system's reason. Another
  // show never deletes it; it is removed with this object once empty, or by a later show
  // once nobody holds it.
  std::string module_file_path() override;
  // A new file "path.XXXXXXXX" of mode 0600, created exclusively (so nothing that stood at
  // its name is followed or written through), only in a private directory.
  bool create_temporary_file(const std::string& path, std::string& temporary,
                             platform::File& file) override;
  bool replace_file(const std::string& from, const std::string& to) override;
  bool open_file(const std::string& path, platform::File& file) override;
  std::size_t write_file(platform::File file, const void* bytes, std::size_t count) override;
  // Reads until count bytes or the end of the file.
  std::size_t read_file(platform::File file, void* bytes, std::size_t count) override;
  bool seek_file(platform::File file, std::uint64_t offset) override;
  void close_file(platform::File file) override;
  bool delete_file(const std::string& path) override;
  // Microseconds since the epoch.
  std::uint64_t time_of_day() override;

 private:
  // The held folder when it is path's, else path's folder opened, checked and held in its
  // place; -1 when that folder is not private. name becomes path's last component.
  int folder_of(const std::string& path, std::string& name);
  bool hold_folder(int descriptor, const std::string& path);
  // "intro" in the cache directory, made where it is missing; empty when it is not private.
  std::string cache_folder();
  // The module file's folder made and held in place, where the tune fits; false with the
  // path tried and the system's reason otherwise.
  bool make_own_folder(const std::string& place, std::string& tried, std::string& reason);
  // Writes the tune whole into the held folder and deletes it again: true where it fits.
  bool tune_fits(std::string& reason);
  void sweep_leftovers(const std::string& place);

  int folder_ = -1;
  std::string folder_path_;
  int own_folder_ = -1;  // the module file's folder, held locked
  std::string own_folder_path_;
  std::string module_path_;
};

// True when path names a real directory (not a link) owned by this user that no one else
// can write to.
bool is_private_directory(const std::string& path);

}  // namespace backends::posix
