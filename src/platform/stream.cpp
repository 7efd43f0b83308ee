// Buffered text streams over handles.  Two streams are enough: the loader
// reads one file at a time and the writer writes one.  Line ends are read the
// DOS text-mode way (CR LF becomes LF, Ctrl-Z ends the text) on every target,
// so a file loads the same on the host as on DOS.
#include "platform/stream.h"

#include "platform/platform.h"
#include "platform/text.h"

enum { STREAM_COUNT = 2, STREAM_BUFFER = BOOTPAD_FILE_BUFFER, CTRL_Z = 26 };

struct Stream {
    int handle;        // -1 when the slot is free
    uint16_t length;   // bytes in the buffer
    uint16_t position; // next byte to read
    // Flags in a byte each: the buffers share the data segment with the text.
    uint8_t writing;
    uint8_t failed;    // a read or write failed: the stream stays failed
    uint8_t ended;     // reading met the end or a Ctrl-Z
    uint8_t stopped;   // the buffer's bytes end before a Ctrl-Z
    uint8_t skipping;  // a line read in place goes on past the buffer
    char buffer[STREAM_BUFFER + 1];  // one more for the NUL after a line read in place
};

static Stream streams[STREAM_COUNT];
static int streamsReady;

void resetStreams(void)
{
    streamsReady = 0;
}

static void prepareStreams(void)
{
    if (streamsReady) return;
    for (int i = 0; i < STREAM_COUNT; i++) streams[i].handle = -1;
    streamsReady = 1;
}

int openStream(const char *path, int mode)
{
    prepareStreams();
    int slot = 0;
    while (slot < STREAM_COUNT && streams[slot].handle != -1) slot++;
    if (slot == STREAM_COUNT) return -1;
    int handle = mode == STREAM_WRITE  ? openReplacement(path)
                 : mode == STREAM_READ ? openHandle(path, HANDLE_READ)
                                       : openHandle(path, HANDLE_READ_WRITE);
    if (handle < 0) return -1;
    Stream *s = &streams[slot];
    s->handle = handle;
    s->writing = mode == STREAM_WRITE;
    s->failed = 0;
    s->ended = 0;
    s->stopped = 0;
    s->skipping = 0;
    s->length = 0;
    s->position = 0;
    return slot;
}

static int validStream(int stream)
{
    return stream >= 0 && stream < STREAM_COUNT && streamsReady && streams[stream].handle != -1;
}

// The bytes not yet read moved to the buffer's start, and as many more
// read after them as fit.
static void refill(Stream *s)
{
    uint16_t have = (uint16_t)(s->length - s->position);
    moveBytes(s->buffer, s->buffer + s->position, have);
    s->position = 0;
    s->length = have;
    int32_t n = readHandle(s->handle, s->buffer + have, (uint16_t)(STREAM_BUFFER - have));
    if (n < 0) s->failed = 1;  // no end of the text: the close reports it
    // The bytes read are cut at a Ctrl-Z, looked for once a read.
    const char *stop = n > 0 ? findByte(s->buffer + have, CTRL_Z, (uint16_t)n) : 0;
    s->stopped = n <= 0 || stop != 0;
    s->length = (uint16_t)(stop != 0 ? stop - s->buffer : n > 0 ? have + n : have);
}

// The next byte of the text, or -1 at its end.
static int nextByte(Stream *s)
{
    if (s->ended) return -1;
    if (s->position == s->length && !s->stopped) refill(s);
    if (s->position == s->length) {
        s->ended = 1;
        return -1;
    }
    return (unsigned char)s->buffer[s->position++];
}

// The bytes of text before byte (with it when inclusive), or count.
static uint16_t spanBefore(const char *text, uint16_t count, char byte, int inclusive)
{
    const char *found = (const char *)__builtin_memchr(text, byte, count);
    return found == 0 ? count : (uint16_t)(found - text + inclusive);
}

static int peekByte(Stream *s)
{
    int c = nextByte(s);
    if (c >= 0) s->position--;
    return c;
}

int readStreamPiece(int stream, char *buffer, uint16_t size)
{
    if (!validStream(stream) || size < 2) return 0;
    Stream *s = &streams[stream];
    uint16_t n = 0;
    while (n + 1 < size) {
        // Straight from the buffer while its bytes last, found and moved by
        // the string instructions on DOS: a byte at a time would cost most
        // of a long file's reading.
        if (!s->ended && s->position + 1 < s->length) {
            const char *in = s->buffer + s->position;
            uint16_t count = (uint16_t)(s->length - 1 - s->position);
            if (count > size - 1 - n) count = (uint16_t)(size - 1 - n);
            count = spanBefore(in, count, '\n', 1);
            // The bytes before the LF; a CR LF ends the line as an LF, and a
            // CR at the end of what is taken waits, as it may begin one.
            int ended = count > 0 && in[count - 1] == '\n';
            uint16_t take = (uint16_t)(count - ended);
            if (take > 0 && in[take - 1] == '\r') take--;
            __builtin_memcpy(buffer + n, in, take);
            n = (uint16_t)(n + take);
            s->position = (uint16_t)(s->position + (ended ? count : take));
            if (ended) {
                buffer[n++] = '\n';
                buffer[n] = 0;
                return n;
            }
        }
        if (n + 1 >= size) break;
        int c = nextByte(s);
        if (c < 0) break;
        if (c == '\r' && peekByte(s) == '\n') continue;
        buffer[n++] = (char)c;
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return n;
}

char *readStreamLine(int stream, uint16_t *length)
{
    if (!validStream(stream)) return 0;
    Stream *s = &streams[stream];
    // The rest of a line too long for the buffer, passed over once its
    // first part is done with.
    while (s->skipping) {
        const char *end = findByte(s->buffer + s->position, '\n', (uint16_t)(s->length - s->position));
        s->skipping = end == 0 && !s->stopped;
        s->position = end != 0 ? (uint16_t)(end - s->buffer + 1) : s->length;
        if (s->skipping) refill(s);
    }
    for (;;) {
        char *in = s->buffer + s->position;
        uint16_t have = (uint16_t)(s->length - s->position);
        const char *end = findByte(in, '\n', have);
        if (end == 0 && !s->stopped && have < STREAM_BUFFER) {
            refill(s);
            continue;
        }
        if (end == 0 && have == 0) {
            s->ended = 1;
            return 0;
        }
        uint16_t n = end != 0 ? (uint16_t)(end - in) : have;
        s->position = (uint16_t)(s->position + n + (end != 0));
        s->skipping = end == 0 && !s->stopped;
        if (end != 0 && n > 0 && in[n - 1] == '\r') n--;
        in[n] = 0;
        *length = n;
        return in;
    }
}

int streamAtEnd(int stream)
{
    if (!validStream(stream)) return 1;
    return peekByte(&streams[stream]) < 0;
}

int32_t streamFileSize(int stream)
{
    if (!validStream(stream)) return -1;
    Stream *s = &streams[stream];
    int32_t size = seekHandle(s->handle, 0, SEEK_FROM_END);
    if (seekHandle(s->handle, 0, SEEK_FROM_START) != 0) return -1;
    s->length = 0;
    s->position = 0;
    s->ended = 0;
    s->stopped = 0;
    s->skipping = 0;
    return size;
}

static void flushStream(Stream *s)
{
    if (s->length == 0 || s->failed) return;
    if (writeHandle(s->handle, s->buffer, s->length) != (int32_t)s->length) s->failed = 1;
    s->length = 0;
}

int writeStream(int stream, const char *data, uint16_t count)
{
    if (!validStream(stream)) return -1;
    Stream *s = &streams[stream];
    for (uint16_t i = 0; i < count && !s->failed; i++) {
        if (s->length == STREAM_BUFFER) flushStream(s);
        s->buffer[s->length++] = data[i];
    }
    return s->failed ? -1 : 0;
}

int closeStream(int stream)
{
    if (!validStream(stream)) return -1;
    Stream *s = &streams[stream];
    if (s->writing) flushStream(s);
    int closed;
    if (s->writing && s->failed) {
        // Part of a text never takes the place of the whole one.
        discardReplacement(s->handle);
        closed = -1;
    } else {
        closed = closeHandle(s->handle);
    }
    int result = (s->failed || closed != 0) ? -1 : 0;
    s->handle = -1;
    return result;
}
