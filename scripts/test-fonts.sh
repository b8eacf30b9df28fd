# Sourced by the session scripts: `write_font_config DIR` writes DIR/fonts/fonts.conf, a
# fontconfig configuration of the tests' own (for FONTCONFIG_FILE), so that what a session's
# programs draw, and what OCR then reads, does not depend on the fonts and settings of the
# machine: the DejaVu fonts that install-deps brings (fonts-dejavu-core, through fontconfig),
# grey antialiasing with slight hinting, and a font cache in DIR.
test_fonts=(DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf
  DejaVuSerif.ttf DejaVuSerif-Bold.ttf)
test_fonts_dir=/usr/share/fonts/truetype/dejavu

write_font_config() {
  local dir=$1/fonts font
  mkdir -p "$dir/files" "$dir/cache"
  # Those files alone, whatever else the folder holds (fonts-dejavu-extra adds more).
  for font in "${test_fonts[@]}"; do
    if [ ! -f "$test_fonts_dir/$font" ]; then
      echo "$0: $test_fonts_dir/$font is missing (scripts/install-deps installs it)" >&2
      return 1
    fi
    ln -s "$test_fonts_dir/$font" "$dir/files/$font"
  done
  cat >"$dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$dir/files</dir>
  <cachedir>$dir/cache</cachedir>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
  </match>
</fontconfig>
CONF
  font_config=$dir/fonts.conf
}
