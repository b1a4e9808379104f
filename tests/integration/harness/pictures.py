"""Colour statistics of a PNG region, so a test can tell a blank page from a painted one."""

from __future__ import annotations

import re
import subprocess
from dataclasses import dataclass

Colour = tuple[int, int, int]
WHITE: Colour = (255, 255, 255)
BLACK: Colour = (0, 0, 0)

# One row of ImageMagick's histogram: "   1234: (32,96,160) #2060A0 srgb(32,96,160)".
_HISTOGRAM_ROW = re.compile(r"^\s*(\d+):\s*\([^)]*\)\s*#([0-9A-Fa-f]{6})")


class PictureError(RuntimeError):
    """ImageMagick could not read the picture or the region."""


@dataclass(frozen=True)
class ColourStats:
    """How many pixels of each colour a region holds."""

    counts: dict[Colour, int]

    @property
    def total(self) -> int:
        return sum(self.counts.values())

    @property
    def distinct(self) -> int:
        return len(self.counts)

    @property
    def dominant(self) -> Colour:
        return max(self.counts.items(), key=lambda item: item[1])[0]

    def share(self, colour: Colour, tolerance: int = 0) -> float:
        """The fraction of pixels within `tolerance` of `colour` on every channel."""
        near = sum(
            count
            for candidate, count in self.counts.items()
            if all(abs(a - b) <= tolerance for a, b in zip(candidate, colour))
        )
        return near / self.total

    def is_blank(self, background: Colour = WHITE, threshold: float = 0.995, tolerance: int = 2) -> bool:
        """True when (nearly) every pixel is the background: nothing was painted on it."""
        return self.share(background, tolerance) >= threshold


def parse_histogram(text: str) -> ColourStats:
    counts: dict[Colour, int] = {}
    for line in text.splitlines():
        match = _HISTOGRAM_ROW.match(line)
        if match:
            count, hex_colour = match.groups()
            colour = (int(hex_colour[0:2], 16), int(hex_colour[2:4], 16), int(hex_colour[4:6], 16))
            counts[colour] = counts.get(colour, 0) + int(count)
    if not counts:
        raise PictureError(f"no histogram in ImageMagick's answer: {text[:200]!r}")
    return ColourStats(counts)


def _magick(argv: list[str]) -> str:
    done = subprocess.run(argv, capture_output=True, text=True, timeout=30, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise PictureError(f"{' '.join(argv)} failed: {done.stderr.strip()}")
    return done.stdout


def picture_size(png: str) -> tuple[int, int]:
    width, _, height = _magick(["identify", "-format", "%w %h", f"png:{png}"]).partition(" ")
    return int(width), int(height)


def colour_stats(png: str, region: tuple[int, int, int, int] | None = None) -> ColourStats:
    """Colour counts of a PNG, or of its region (x, y, width, height) in picture coordinates."""
    argv = ["convert", f"png:{png}"]
    if region is not None:
        x, y, width, height = region
        picture_width, picture_height = picture_size(png)
        if width <= 0 or height <= 0 or x < 0 or y < 0 or x + width > picture_width or y + height > picture_height:
            raise PictureError(f"region {region} is not inside the {picture_width}x{picture_height} picture")
        argv += ["-crop", f"{width}x{height}+{x}+{y}", "+repage"]
    # Opaque 8-bit RGB so every row has the same six-digit colour whatever the source.
    argv += ["-alpha", "off", "-depth", "8", "-colorspace", "sRGB", "-format", "%c", "histogram:info:-"]
    return parse_histogram(_magick(argv))
