// Buffered text streams over file handles, the same on every target: the
// loader reads pieces of lines through them and the writer writes lines.
// Reading drops the CR of a CR LF pair and stops at a Ctrl-Z; writing passes
// bytes through unchanged (callers write their own CR LF).
#ifndef BOOTPAD_STREAM_H
#define BOOTPAD_STREAM_H

#include <stdint.h>

enum {
    STREAM_READ_WRITE = 0,  // an existing file, not created (the loader)
    STREAM_WRITE = 1,       // the file's whole new text, put in its place
                            // at the close (the writer)
    STREAM_READ = 2,        // an existing file, read only (the checker)
};

// A stream number, or -1 when the file cannot be opened.
int openStream(const char *path, int mode);
// Like fgets: reads up to size - 1 characters, stopping after a line feed;
// gives the number of characters read (a NUL among them counts), 0 at the
// end of the text.
int readStreamPiece(int stream, char *buffer, uint16_t size);
// The next line read in place, for a reader that only looks: its bytes in
// the stream's buffer with a NUL for the line end (a CR LF, an LF, or the
// end of the text), and its length; 0 at the end of the text.  A line
// longer than the buffer comes as its first part, the rest passed over.
// The line lasts until the next read.
char *readStreamLine(int stream, uint16_t *length);
// 1 when nothing of the text is left to read.
int streamAtEnd(int stream);
// Size in bytes of the file (seeks to its end and back to the start), or -1.
int32_t streamFileSize(int stream);
// 0 when the bytes went into the stream; after a failure every later write
// and the close fail too.
int writeStream(int stream, const char *data, uint16_t count);
// Flushes and closes: 0 when every byte reached the file, or, for a stream
// read, when the whole text could be read.  A written stream that failed
// leaves the file as it was.
int closeStream(int stream);
// Forgets every stream without touching its handle (a new run in the same
// process: the handles are gone with the old run).
void resetStreams(void);

#endif
