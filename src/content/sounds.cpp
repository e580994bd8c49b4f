// SPDX-License-Identifier: MIT
#include "content/sounds.h"

#include <allegro.h>

#include <cstdint>
#include <cstring>

#include "content/content_check.h"
#include "map/map.h"

// Loads sounds and music in two stages that meet in an ArchiveSamples. The first reads the
// archive, has it checked and walks its objects once, noting where the frames of each wanted name
// lie. The second moves the bytes into the set and builds SAMPLE structures pointing into them, so
// that string must stay unchanged until the samples are released. A name's position in its table
// is also its slot in the found list and the set, so the tables must keep the order of the enums.
const char* const sound_names[SOUND_COUNT] = {
    "jump",      "wall_jump", "cling",     "land",      "step",        "key",  "door",
    "sign_open", "sign_close", "death",    "game_over", "win",         "menu_open",
    "menu_move", "menu_choose", "play",    "help",
};

const char* const music_names[MUSIC_COUNT] = {"title", "early", "late"};

namespace {

// Each byte is widened to unsigned before its shift: as an int, 0x80 shifted left by 24 would not
// fit.
uint32_t be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

bool same_id(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The frames as the library keeps them: 16-bit ones in the machine's order, from an even
// address. The archive stores them little-endian after a header of any length: they are moved
// down a byte where needed, over the header's last byte, already read.
void settle_frames(std::string& bytes, ArchiveSamples::Found& f) {
    if (f.bits != 16) return;
    const size_t size = f.frames * (f.stereo ? 4u : 2u);
    unsigned char* p = reinterpret_cast<unsigned char*>(&bytes[0]);
    // The address decides, not the offset, so this must run on the buffer the samples will play
    // from.
    if (reinterpret_cast<uintptr_t>(p + f.at) % 2 != 0) {
        std::memmove(p + f.at - 1, p + f.at, size);
        --f.at;
    }
    const uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    if (first == 1) return;  // little-endian already
    for (size_t i = 0; i + 1 < size; i += 2) {
        const unsigned char c = p[f.at + i];
        p[f.at + i] = p[f.at + i + 1];
        p[f.at + i + 1] = c;
    }
}

}  // namespace

int read_archive_samples(ArchiveSamples& a, const char* filename, const char* const* names, int count) {
    a = ArchiveSamples{};
    a.found.resize(static_cast<size_t>(count));
    if (read_whole_file(filename, max_picture_file_bytes, a.bytes) != LOAD_OK ||
        check_archive(reinterpret_cast<const unsigned char*>(a.bytes.data()), a.bytes.size()) != CHECK_OK ||
        a.bytes.compare(0, 8, "slh.ALL.") != 0) {
        // The found list is left empty too, so take_samples then makes nothing.
        a = ArchiveSamples{};
        return 0;
    }
    // The checks passed: every size below is inside the file. One pass over the objects.
    const unsigned char* d = reinterpret_cast<const unsigned char*>(a.bytes.data());
    const size_t n = a.bytes.size();
    size_t at = 12;
    std::string name;
    int found = 0;
    // Only objects advance c; properties move at alone.
    for (uint32_t c = 0, objects = be32(d + 8); c < objects && at + 12 <= n;) {
        if (same_id(d + at, "prop")) {
            const size_t size = be32(d + at + 8);
            if (same_id(d + at + 4, "NAME")) name.assign(a.bytes, at + 12, size);
            at += 12 + size;
            continue;
        }
        const size_t packed = be32(d + at + 4);
        const int32_t size = static_cast<int32_t>(be32(d + at + 8));
        // Equal sizes mean the object is not packed; 8 bytes are the sample's own header.
        if (same_id(d + at, "SAMP") && size == static_cast<int32_t>(packed) && packed >= 8) {
            for (int i = 0; i < count; ++i) {
                ArchiveSamples::Found& f = a.found[static_cast<size_t>(i)];
                // A slot already filled is skipped, so the first object of a name wins.
                if (f.frames != 0 || name != names[i]) continue;
                const unsigned char* h = d + at + 12;
                // The sign carries stereo: bytes FF F0 read as -16, giving 16 bits and two
                // channels.
                const int bits = static_cast<int16_t>(h[0] << 8 | h[1]);
                f.bits = bits < 0 ? -bits : bits;
                f.stereo = bits < 0 ? 1 : 0;
                f.freq = h[2] << 8 | h[3];
                f.frames = be32(h + 4);
                // 12 bytes of object header plus 8 of sample header.
                f.at = at + 20;
                ++found;
            }
        }
        // An object without a NAME must not inherit the previous one's.
        name.clear();
        at += 12 + packed;
        ++c;
    }
    return found;
}

int take_samples(ArchiveSamples& a, std::string& bytes, SAMPLE** samples) {
    // Settling may lower f.at, so it comes before any data pointer is taken.
    for (ArchiveSamples::Found& f : a.found)
        if (f.frames != 0) settle_frames(a.bytes, f);
    bytes = std::move(a.bytes);
    int made = 0;
    for (size_t i = 0; i < a.found.size(); ++i) {
        const ArchiveSamples::Found& f = a.found[i];
        // A missing sound's slot is not written, so the caller must pass slots that are already
        // null.
        if (f.frames == 0) continue;
        SAMPLE* spl = new SAMPLE{};
        spl->bits = f.bits;
        spl->stereo = f.stereo;
        spl->freq = f.freq;
        spl->priority = 128;
        spl->len = f.frames;
        spl->loop_start = 0;
        spl->loop_end = f.frames;
        spl->param = static_cast<unsigned long>(-1);
        spl->data = &bytes[f.at];
        samples[i] = spl;
        ++made;
    }
    a = ArchiveSamples{};
    return made;
}

namespace {

void release_samples(SAMPLE** samples, int count, std::string& bytes) {
    for (int i = 0; i < count; ++i) {
        if (samples[i] == nullptr) continue;
        stop_sample(samples[i]);  // frees every voice that plays it
        // Not destroy_sample, which would also free the frames, and those belong to the string.
        delete samples[i];
        samples[i] = nullptr;
    }
    // Last, once no voice can still read the bytes; the swap gives up the storage too.
    std::string().swap(bytes);
}

}  // namespace

int load_sound_set(SoundSet& s, const char* filename) {
    // Empties the slots before they are filled again.
    release_sound_set(s);
    ArchiveSamples a;
    read_archive_samples(a, filename, sound_names, SOUND_COUNT);
    return take_samples(a, s.bytes, s.samples);
}

void release_sound_set(SoundSet& s) { release_samples(s.samples, SOUND_COUNT, s.bytes); }

int load_music_set(MusicSet& m, const char* filename) {
    release_music_set(m);
    ArchiveSamples a;
    read_archive_samples(a, filename, music_names, MUSIC_COUNT);
    return take_samples(a, m.bytes, m.tunes);
}

void release_music_set(MusicSet& m) { release_samples(m.tunes, MUSIC_COUNT, m.bytes); }
