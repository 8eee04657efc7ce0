// The font the pictures' text is drawn in, on every front end: DejaVu Sans,
// regular and bold, from these files of Debian's fonts-dejavu-core, which
// the build copies beside the programs, installs beside the data files and
// puts in the page's fonts/ folder, with the font's licence. Drawn from the
// files, a picture's letters are the same whatever fonts a machine has.
// drawing/CMakeLists.txt reads the names from here.
#pragma once

namespace drawing {

inline constexpr const char* RegularFontFile = "DejaVuSans.ttf";
inline constexpr const char* BoldFontFile = "DejaVuSans-Bold.ttf";
inline constexpr const char* FontLicenceFile = "DejaVuSans-LICENSE.txt";

}  // namespace drawing
