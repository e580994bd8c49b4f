#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real game heard, in a private X server: each case gives the game a HOME of its own whose
.asoundrc makes ALSA's default device a file (a `type file` PCM over a `null` slave), so what the
library mixes can be read back, and preloads a device that plays it at the pace real hardware
does (bench/paced_sound.cpp). The fly jumps and the file must show signal within a second of
audio of the jump; after M, a jump leaves the file silent; M again brings the sound back.
Without a sound device nothing reaches the terminal; without a usable sounds.dat the game is the
same, silent, with no message box. These cases run without music.dat, to hear the effects alone.
With a music.dat of three pure tones written here, the title's tone is heard on the title, the
early levels' after Play, and M silences music and effects at once.

    sound_e2e.py --game BUILD/wingless --shim BUILD/bench/libwingless_paced_sound.so
                 --content BUILD/content --work DIR [CASE ...]

Every wait is for something seen (a frame, bytes in the file), bounded, never a fixed sleep.
"""

import array
import math
import os
import struct
import subprocess
import time
import types

from xharness import CheckFailed, main, wait_until_shown
from wingless_e2e import Game, expect_frame, stands_still, title_frame

# The file device as the library opens it: 44.1 kHz, 16-bit stereo.
BYTES_PER_SECOND = 44100 * 4
LEVEL = 64  # a sample further than this from the silence the file starts with is signal
WHITE = (255, 255, 255)
PLAY_BUTTON = (150, 220)  # inside the title's Play button


class Recording:
    """Where ALSA's default device writes, and the HOME that sends it there."""

    def __init__(self, case, device=True):
        self.home = os.path.join(case.dir, "home")
        os.makedirs(self.home, exist_ok=True)
        self.path = os.path.join(case.dir, "out.raw")
        self.env = {}
        if device:
            with open(os.path.join(self.home, ".asoundrc"), "w") as f:
                f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' % self.path)
            # The device keeps time as hardware does. Preloaded ahead of a sanitizer's runtime.
            self.env = {"LD_PRELOAD": case.args.shim, "WINGLESS_PACED_LOG": os.path.join(case.dir, "device.log"),
                        "ASAN_OPTIONS": ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)}

    def size(self):
        try:
            return os.path.getsize(self.path) // 4 * 4
        except FileNotFoundError:
            return 0

    def signal_from(self, start, stop=None):
        """The byte offset of the first signal in [start, stop), or None."""
        with open(self.path, "rb") as f:
            silence = array.array("H", f.read(2))[0]
            f.seek(start)
            data = f.read((stop or self.size()) - start)
        samples = array.array("H", data[:len(data) // 2 * 2])
        for i, v in enumerate(samples):
            if abs(v - silence) > LEVEL:
                return start + 2 * i
        return None

    def wait_grown(self, game, by, what, timeout=20):
        """Waits until the library has written `by` more bytes (it mixes on its own thread)."""
        want = self.size() + by
        deadline = time.monotonic() + timeout
        while self.size() < want:
            game.require_running()
            if time.monotonic() >= deadline:
                raise CheckFailed("%s: the sound file stopped at %d bytes" % (what, self.size()))
            time.sleep(0.05)


def start_game(case, rec, removed=(), broken=None, music=False):
    """The game in the case's content, with the recording's HOME and device: the case sees the
    shared X server through a copy whose environment has them (the server itself is the same).
    Without music the content has no music.dat."""
    case.x = types.SimpleNamespace(**dict(vars(case.x), env=dict(case.x.env, HOME=rec.home, **rec.env)))
    if not music and os.path.exists(os.path.join(case.content, "music.dat")):
        removed = tuple(removed) + ("music.dat",)
    game = Game(case, removed=removed, broken=broken)
    game.wait_window()
    game.focus()  # before play: a window without the focus in play pauses the game
    return game


def still(game, what, gap=0.3, timeout=20):
    """A frame the game keeps showing: the same twice, gap seconds apart."""
    return stands_still(game, game.shot(), time.monotonic() + timeout, gap,
                        "%s: the screen did not stand still within %d s" % (what, timeout))


def enter_play(game):
    """Clicks Play on the title until the play screen shows (a click is made again only when
    the title is still there)."""
    wait_until_shown(game, "the title", lambda s: None if s.get(630, 470) == WHITE else "no title", 15)
    deadline = time.monotonic() + 15
    while True:
        game.click(*PLAY_BUTTON)
        try:
            wait_until_shown(game, "the play screen", lambda s: None if s.get(630, 240) != WHITE else "the title", 2)
            return
        except CheckFailed:
            if time.monotonic() >= deadline:
                raise


def start_playing(game, rec):
    """Play, the fly at rest, and the sounds of the start played out."""
    enter_play(game)
    rest = still(game, "the fly at rest")
    rec.wait_grown(game, BYTES_PER_SECOND, "after the landing")
    return rest


def jump(game, rec, rest, hold=()):
    """A jump off the ground, certainly made once: UP held until the fly is seen to leave its
    place (with the keys in hold pressed first and kept down throughout), then the fly at rest.
    Returns how much the sound file held when the fly was seen in the air."""
    for k in hold:
        game.key_down(k)
    game.key_down("Up")
    try:
        wait_until_shown(game, "the fly in the air", lambda s: None if s.data != rest.data else "still at rest", 10)
        seen = rec.size()
    finally:
        game.key_up("Up")
        for k in reversed(hold):
            game.key_up(k)
    still(game, "the fly back at rest")
    return seen


def heard_jump(game, rec, rest, what, hold=()):
    """The jump's sound is in the file after the key press and within a second of audio of the
    moment the fly was seen in the air (which is after the jump, however slow the machine)."""
    at = rec.size()
    seen = jump(game, rec, rest, hold)
    deadline = time.monotonic() + 10
    while True:
        found = rec.signal_from(at)
        if found is not None:
            break
        if time.monotonic() >= deadline:
            raise CheckFailed("%s: no signal in the sound file since the key press" % what)
        rec.wait_grown(game, BYTES_PER_SECOND // 10, what)
    late = (found - seen) / BYTES_PER_SECOND
    if late > 1.0:
        raise CheckFailed("%s: the first signal came %.2f s of audio after the fly was seen in the air" % (what, late))


def silent_jump(game, rec, rest, what, hold=()):
    # The landing before may still be mixing out when the fly is seen at rest: a second of audio
    # first, so that what follows is this jump's alone.
    rec.wait_grown(game, BYTES_PER_SECOND, "%s: the sounds before played out" % what)
    at = rec.size()
    jump(game, rec, rest, hold)
    rec.wait_grown(game, BYTES_PER_SECOND, what)  # the landing mixed out too
    found = rec.signal_from(at)
    if found is not None:
        raise CheckFailed("%s: signal %.2f s of audio after the key press" % (what, (found - at) / BYTES_PER_SECOND))


def case_heard_and_muted(case, _pics):
    rec = Recording(case)
    game = start_game(case, rec)
    rec.wait_grown(game, BYTES_PER_SECOND, "the sound device opened")
    if rec.signal_from(0) is not None:
        raise CheckFailed("the title is not silent")
    rest = start_playing(game, rec)
    if rec.signal_from(0) is None:
        raise CheckFailed("neither Play nor the landing was heard")
    heard_jump(game, rec, rest, "a jump")
    silent_jump(game, rec, rest, "a jump with M pressed just before", hold=("m",))
    heard_jump(game, rec, rest, "a jump with M pressed again", hold=("m",))
    if game.stderr_text():
        raise CheckFailed("the game wrote to the terminal: %s" % game.stderr_text())


def case_no_sound_device(case, _pics):
    """No .asoundrc and no sound card: the game plays, silent, and says nothing."""
    rec = Recording(case, device=False)
    game = start_game(case, rec)
    enter_play(game)
    game.key_down("Escape")
    try:
        wait_until_shown(game, "the title again", lambda s: None if s.get(630, 470) == WHITE else "not the title", 10)
    finally:
        game.key_up("Escape")
    game.key_down("q")
    try:
        status = game.wait_exit(10)
    finally:
        game.key_up("q")
    if status != 0:
        raise CheckFailed("Q ended the game with status %d" % status)
    text = game.stderr_text()
    if text:
        raise CheckFailed("the game wrote to the terminal: %s" % text)


def cut_short(path):
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) * 2 // 3)


def silent_archive_case(removed=(), broken=None):
    """A sounds.dat missing or damaged: the title comes with no message box before it, the game
    plays, and a jump is silent although the device works."""

    def case(c, _pics):
        rec = Recording(c)
        game = start_game(c, rec, removed=removed, broken=broken)
        rest = start_playing(game, rec)
        if game.find_windows("--class", "xmessage"):
            raise CheckFailed("a message box opened")
        silent_jump(game, rec, rest, "a jump")
        if rec.signal_from(0) is not None:
            raise CheckFailed("the game was heard")

    return case


# The test tunes: pure tones a whole number of cycles long in one second at 22050 Hz, so that
# each loops without a seam, told apart by their pitch.
TUNES = {"title": 441, "early": 735, "late": 882}
TUNE_RATE = 22050


def write_music(case):
    """A music.dat of the three test tunes, made with the library's dat tool from WAV files."""
    work = os.path.join(case.dir, "music")
    os.makedirs(work, exist_ok=True)
    for name, hz in TUNES.items():
        samples = array.array("h", (int(6000 * math.sin(2 * math.pi * hz * k / TUNE_RATE)) for k in range(TUNE_RATE)))
        data = samples.tobytes()
        with open(os.path.join(work, name + ".wav"), "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                    struct.pack("<IHHIIHH", 16, 1, 1, TUNE_RATE, TUNE_RATE * 2, 2, 16) +
                    b"data" + struct.pack("<I", len(data)) + data)
    out = os.path.join(case.content, "music.dat")
    if os.path.exists(out):
        os.unlink(out)
    subprocess.run(["dat", out, "-t", "SAMP", "-k", "-s1", "-a"] + [n + ".wav" for n in TUNES], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    for name in TUNES:
        subprocess.run(["dat", out, "-s1", name + ".wav", "NAME=" + name], cwd=work, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def pitch(rec, start, stop):
    """The pitch of the left channel in [start, stop) bytes of the file, from its zero crossings
    (the file holds unsigned 16-bit stereo)."""
    with open(rec.path, "rb") as f:
        f.seek(start)
        data = f.read(stop - start)
    left = array.array("H", data[:len(data) // 4 * 4])[::2]
    mid = sum(left) / max(1, len(left))
    ups = sum(1 for a, b in zip(left, left[1:]) if a < mid <= b)
    return ups * BYTES_PER_SECOND / max(1, stop - start)


def hear_tune(game, rec, name, what):
    """Waits for half a second of audio more, then the last quarter second must be the tune."""
    rec.wait_grown(game, BYTES_PER_SECOND // 2, what)
    end = rec.size()
    got = pitch(rec, end - BYTES_PER_SECOND // 4, end)
    want = TUNES[name]
    if abs(got - want) > want * 0.05:
        raise CheckFailed("%s: heard %.0f Hz, not the %s tune's %d Hz" % (what, got, name, want))


def press_m(game, rec, muted):
    """M once, held until the speaker sign shows (crossed out or not: the sign's red cross);
    returns how much the sound file held when it was seen."""
    def sign(s):
        red = sum(1 for x in range(600, 640) for y in range(0, 36) if s.get(x, y) == (230, 40, 40))
        plate = s.get(620, 32) == (48, 48, 56) or s.get(605, 10) == (48, 48, 56)
        if not plate:
            return "no speaker sign"
        return None if (red > 0) == muted else "the sign says the wrong thing"
    game.key_down("m")
    try:
        wait_until_shown(game, "the speaker sign", sign, 10)
        return rec.size()
    finally:
        game.key_up("m")


def case_music(case, _pics):
    """The title's tune on the title, the early levels' after Play; M, pressed while the fly is in
    the air, silences music and effects at once (what follows the sign by a fifth of a second of
    audio is silence, a jump made later included); M again brings the tune back."""
    write_music(case)
    rec = Recording(case)
    game = start_game(case, rec, music=True)
    rec.wait_grown(game, BYTES_PER_SECOND // 2, "the sound device opened")
    hear_tune(game, rec, "title", "on the title")
    rest = start_playing(game, rec)
    hear_tune(game, rec, "early", "on level 1")
    # M while the jump's sound may still be playing, the tune surely.
    game.key_down("Up")
    try:
        wait_until_shown(game, "the fly in the air", lambda s: None if s.data != rest.data else "still at rest", 10)
        seen = press_m(game, rec, muted=True)
    finally:
        game.key_up("Up")
    # The device still plays what was mixed before M: its buffer and the next fragment.
    after = seen + BYTES_PER_SECOND // 5
    rec.wait_grown(game, BYTES_PER_SECOND // 2, "after M")
    found = rec.signal_from(after)
    if found is not None:
        raise CheckFailed("M left sound playing: signal %.2f s of audio after the sign showed" % ((found - seen) / BYTES_PER_SECOND))
    wait_until_shown(game, "the fly at rest, the sign gone", lambda s: None if s.data == rest.data else "not yet", 10)
    silent_jump(game, rec, rest, "a jump while muted")
    press_m(game, rec, muted=False)
    hear_tune(game, rec, "early", "after M again")
    if game.stderr_text():
        raise CheckFailed("the game wrote to the terminal: %s" % game.stderr_text())


def hostile_tunes(path):
    """The three tunes one frame of 16-bit stereo at 65,535 Hz each (the library's mixer, looping
    such a tune, read past it and crashed)."""
    objects = b""
    for name in TUNES:
        data = struct.pack(">hHi", -16, 65535, 1) + b"\x00\x80" * 2
        objects += (b"prop" + b"NAME" + struct.pack(">I", len(name)) + name.encode() + b"SAMP" +
                    struct.pack(">II", len(data), len(data)) + data)
    with open(path, "wb") as f:
        f.write(b"slh.ALL." + struct.pack(">I", len(TUNES)) + objects)


def million_properties(path):
    """The archive as built with a million empty properties before its first object (loading it
    took the library hours)."""
    with open(path, "rb") as f:
        good = f.read()
    with open(path, "wb") as f:
        f.write(good[:12] + (b"prop" + b"XTRA" + struct.pack(">I", 0)) * 1000000 + good[12:])


def hostile_archive_case(broken):
    """Whatever a sound archive holds, the game shows its title, keeps its sound device running and
    ends on SIGTERM as it always does (status 128 + 15), without a word on the terminal."""

    def case(c, _pics):
        rec = Recording(c)
        # The exit status is read: a sanitizer's leak report about the ALSA file device's own
        # allocations (which it keeps to the end) would change it.
        rec.env["ASAN_OPTIONS"] = rec.env["ASAN_OPTIONS"] + ":detect_leaks=0"
        game = start_game(c, rec, broken=broken, music=True)
        wait_until_shown(game, "the title", lambda s: None if s.get(630, 470) == WHITE else "no title", 15)
        rec.wait_grown(game, BYTES_PER_SECOND, "the sound device running")
        game.proc.terminate()
        status = game.wait_exit(10)
        if status != 128 + 15:
            raise CheckFailed("SIGTERM ended the game with status %d, not 143" % status)
        if game.stderr_text():
            raise CheckFailed("the game wrote to the terminal: %s" % game.stderr_text())

    return case


def case_title_loudness(case, _pics):
    """The shipped title tune as the device gets it, 12 s of audio from 2 s after its first
    signal (past its fade-in): its integrated loudness at -24 LUFS within 3, the loudness of PC
    games, and within 1 dB of the same 12 s of the tune as made (build/music/title.wav, measured on
    two channels: the game plays every voice at its file's level), and its peaks under -1 dBFS."""
    import array
    import loudness
    rec = Recording(case)
    game = start_game(case, rec, music=True)
    wait_until_shown(game, "the title", lambda s: None if s.get(630, 470) == WHITE else "no title", 15)
    deadline = time.monotonic() + 60
    while True:
        rec.wait_grown(game, BYTES_PER_SECOND // 2, "the title tune")
        first = rec.signal_from(0)
        if first is not None:
            break
        if time.monotonic() > deadline:
            raise CheckFailed("the title tune was not heard in %d bytes of audio" % rec.size())
    start = first // 4 * 4 + 2 * BYTES_PER_SECOND
    while rec.size() < start + 12 * BYTES_PER_SECOND:
        rec.wait_grown(game, BYTES_PER_SECOND, "12 s of the title tune")
    chans = loudness.channels(rec.path, start, start + 12 * BYTES_PER_SECOND)
    heard, peak = loudness.integrated(chans), loudness.peak_dbfs(chans)
    with open(os.path.join(os.path.dirname(case.args.content), "music", "title.wav"), "rb") as f:
        made = array.array("h", f.read()[44:])
    made = [v / 32768 for v in made[2 * TUNE_RATE:14 * TUNE_RATE]]
    want = loudness.integrated([made, made], TUNE_RATE)
    print("the title tune: %s LUFS heard, %.1f LUFS made, peak %.1f dBFS" % (heard, want, peak))
    if heard is None or abs(heard - -24) > 3.0:
        raise CheckFailed("the title tune heard at %s LUFS, not -24 within 3" % heard)
    if abs(heard - want) > 1.0:
        raise CheckFailed("the title tune heard at %s LUFS, made at %.1f" % (heard, want))
    if peak > -1:
        raise CheckFailed("the title tune peaks at %.1f dBFS, over -1" % peak)


def wait_held(game, flag, what, timeout=30):
    """Until the preloaded hold shim holds the game up (it makes FLAG.held)."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(flag + ".held"):
        game.require_running()
        if time.monotonic() > deadline:
            raise CheckFailed("%s within %d s" % (what, timeout))
        time.sleep(0.05)


def case_frames_while_music_loads(case, pics):
    """While music.dat is being read (its opening held up by a preloaded shim), the title's frames
    keep coming: the pointer's sprite follows the pointer to three places, and the tune is not
    heard yet; once the reading may go on, the title tune is heard."""
    flag = os.path.join(case.dir, "hold")
    open(flag, "w").close()
    rec = Recording(case)
    rec.env = dict(rec.env, LD_PRELOAD=rec.env["LD_PRELOAD"] + ":" + case.args.hold_shim,
                   WINGLESS_HOLD_NAME="music.dat", WINGLESS_HOLD_FLAG=flag)
    game = start_game(case, rec, music=True)
    try:
        wait_held(game, flag, "music.dat was not opened")
        # The title first: a pointer moved before the window takes input is never seen by the game
        # (a slow start, as under the sanitizers, left its sprite at 0,0).
        wait_until_shown(game, "the title", lambda s: None if s.get(630, 470) == WHITE else "no title", 30)
        for spot in ((500, 100), (560, 420), (40, 40)):
            what = "the title with the pointer at %d,%d while music.dat is read" % spot
            game.point(*spot)
            try:
                expect_frame(game, pics, what, title_frame(pics))
            except CheckFailed:
                game.point(*spot)  # the same place again: harmless if the first move was seen
                expect_frame(game, pics, what, title_frame(pics))
        if rec.signal_from(0) is not None:
            raise CheckFailed("a tune was heard before music.dat was read")
    finally:
        os.unlink(flag)
    deadline = time.monotonic() + 30
    while rec.signal_from(0) is None:
        if time.monotonic() > deadline:
            raise CheckFailed("the title tune was not heard after music.dat was read")
        rec.wait_grown(game, BYTES_PER_SECOND // 4, "the title tune")


def case_ends_while_music_plays(case, _pics):
    """The game ended on SIGTERM while the title tune plays, the library's sound shutdown held up
    at the exit (by a preloaded shim) until its mixer has mixed a fifth of a second more: the game
    ends as it always does (status 128 + 15), without a word on the terminal. The mixer never
    reads a tune the program has already let go."""
    flag = os.path.join(case.dir, "hold")
    open(flag, "w").close()
    rec = Recording(case)
    rec.env = dict(rec.env, LD_PRELOAD=rec.env["LD_PRELOAD"] + ":" + case.args.hold_shim,
                   WINGLESS_HOLD_SOUND_END=flag,
                   ASAN_OPTIONS=rec.env["ASAN_OPTIONS"] + ":detect_leaks=0")
    game = start_game(case, rec, music=True)
    try:
        rec.wait_grown(game, BYTES_PER_SECOND // 2, "the sound device opened")
        deadline = time.monotonic() + 30
        while rec.signal_from(0) is None:
            if time.monotonic() > deadline:
                raise CheckFailed("the title tune was not heard")
            rec.wait_grown(game, BYTES_PER_SECOND // 4, "the title tune")
        game.proc.terminate()
        wait_held(game, flag, "the game did not reach the library's sound shutdown")
        rec.wait_grown(game, BYTES_PER_SECOND // 5, "the mixer at the exit")
    finally:
        if os.path.exists(flag):
            os.unlink(flag)
    status = game.wait_exit(10)
    if status != 128 + 15:
        raise CheckFailed("SIGTERM ended the game with status %d, not 143" % status)
    if game.stderr_text():
        raise CheckFailed("the game wrote to the terminal: %s" % game.stderr_text())


CASES = {
    "ends_while_music_plays": case_ends_while_music_plays,
    "music": case_music,
    "title_loudness": case_title_loudness,
    "frames_while_music_loads": case_frames_while_music_loads,
    "heard_and_muted": case_heard_and_muted,
    "no_sound_device": case_no_sound_device,
    "sounds_missing": silent_archive_case(removed=("sounds.dat",)),
    "sounds_cut_short": silent_archive_case(broken={"sounds.dat": cut_short}),
    "tunes_of_one_frame": hostile_archive_case({"music.dat": hostile_tunes}),
    "million_properties": hostile_archive_case({"sounds.dat": million_properties, "music.dat": million_properties}),
}


def arguments(ap):
    ap.add_argument("--game", required=True, type=os.path.abspath)
    ap.add_argument("--shim", required=True, type=os.path.abspath, help="the paced sound device")
    ap.add_argument("--hold-shim", type=os.path.abspath, help="holds up the opening of a file")


if __name__ == "__main__":
    main(CASES, arguments, tools=("xmessage", "dat"))
