#pragma once
// The states of an upload list entry and how every front shows them. The engine hands the
// fronts an entry's state; this one table turns it into the state text, the role of the
// last-column image and the text colour, for the command-line front and the Qt models alike.
// Pure data: any thread.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zd {

enum class EntryState {
  Idle,          // not yet uploaded
  IdleDone,      // already uploaded or created
  Queued,        // waiting in a running process
  Uploading,     // being sent (the progress bar is drawn over its text)
  CheckingMd5,   // the file's digest is being computed and sent
  FileDone,      // the file was uploaded
  FolderDone,    // the folder was created
  FileFailed,    // the service refused the file
  FolderFailed,  // the folder could not be created
  TooLarge,      // the file is over the account's size limit
};

// What the image in the last column stands for. NotDone doubles as the remove mark.
enum class StateImage { NotDone, Done, Queued, Uploading };

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kTextBlack{0, 0, 0};
inline constexpr Rgb kTextGreen{0, 128, 0};
inline constexpr Rgb kTextRed{255, 0, 0};

struct EntryStateLook {
  EntryState state;
  const char* text;  // the "Result" column; empty outside a process
  StateImage image;
  Rgb color;  // of the text
};

// Every state once, in the order of the enum.
const std::array<EntryStateLook, 10>& EntryStateTable();
const EntryStateLook& LookOf(EntryState s);
inline const char* StateText(EntryState s) { return LookOf(s).text; }

// The state an entry shows outside a process.
inline EntryState IdleState(bool uploaded) {
  return uploaded ? EntryState::IdleDone : EntryState::Idle;
}

// Colour of the "Total size:" figure: red once the list does not fit the free space.
inline constexpr Rgb TotalSizeColor(bool exceedsFreeSpace) {
  return exceedsFreeSpace ? kTextRed : kTextBlack;
}

}  // namespace zd
