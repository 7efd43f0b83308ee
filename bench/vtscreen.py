"""Just enough of an xterm to know which text stands where on the screen
after a program's output: cursor moves, erasing, inserting and deleting
characters and lines, scrolling regions and UTF-8 text.  Attributes are
skipped.  The benchmarks use it to tell how far a view moved, whatever
subset of a line the program chose to send."""

import re

SEQUENCE = re.compile(rb'\x1b\[([?>=]?)([0-9;]*)([ -/]*)([@-~])|\x1b([()*+])(.)|\x1b(.)|([\x00-\x1f])',
                      re.S)
CONTROL = re.compile(rb'[\x00-\x1a\x1c-\x1f]')


class Screen:
    def __init__(self, rows=25, columns=80):
        self.rows, self.columns = rows, columns
        self.cells = [[' '] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.top, self.bottom = 0, rows - 1
        self.saved = (0, 0)
        self.pending = b''

    def text(self, row):
        return ''.join(self.cells[row])

    def lines(self):
        return [self.text(r) for r in range(self.rows)]

    def feed(self, data):
        data = self.pending + data
        self.pending = b''
        position = 0
        while position < len(data):
            escape = data.find(b'\x1b', position)
            control = CONTROL.search(data, position)
            stop = min(x for x in (escape if escape >= 0 else len(data),
                                   control.start() if control else len(data)))
            if stop > position:
                self.put(data[position:stop])
                position = stop
                continue
            match = SEQUENCE.match(data, position)
            if not match:
                self.pending = data[position:]    # sequence cut by a read
                return
            self.act(match)
            position = match.end()

    def put(self, text):
        for character in text.decode('utf-8', 'replace'):
            if self.column >= self.columns:
                self.column = 0
                self.index()
            self.cells[self.row][self.column] = character
            self.column += 1

    def index(self):
        if self.row == self.bottom:
            self.scroll_up(self.top, 1)
        elif self.row < self.rows - 1:
            self.row += 1

    def scroll_up(self, first, count):
        for _ in range(count):
            del self.cells[first]
            self.cells.insert(self.bottom, [' '] * self.columns)

    def scroll_down(self, first, count):
        for _ in range(count):
            del self.cells[self.bottom]
            self.cells.insert(first, [' '] * self.columns)

    def act(self, match):
        private, parameters, _, final, charset, _, single, control = match.groups()
        if control is not None:
            code = control[0]
            if code == 8:
                self.column = max(0, self.column - 1)
            elif code == 13:
                self.column = 0
            elif code in (10, 11, 12):
                self.index()
            elif code == 9:
                self.column = min(self.columns - 1, (self.column // 8 + 1) * 8)
            return
        if charset is not None:
            return
        if single is not None:
            if single == b'7':
                self.saved = (self.row, self.column)
            elif single == b'8':
                self.row, self.column = self.saved
            elif single == b'D':
                self.index()
            elif single == b'M':
                if self.row == self.top:
                    self.scroll_down(self.top, 1)
                elif self.row > 0:
                    self.row -= 1
            elif single == b'E':
                self.column = 0
                self.index()
            return
        if private:
            # Entering or leaving the alternate screen starts a clean page.
            if private == b'?' and final in (b'h', b'l') and parameters in (b'1049', b'47', b'1047'):
                self.cells = [[' '] * self.columns for _ in range(self.rows)]
            return
        values = [int(v) if v else 0 for v in parameters.split(b';')] if parameters else []
        n = values[0] if values and values[0] else 1
        f = final
        if f == b'H' or f == b'f':
            self.row = min(self.rows - 1, (values[0] if values and values[0] else 1) - 1)
            self.column = min(self.columns - 1,
                              (values[1] if len(values) > 1 and values[1] else 1) - 1)
        elif f == b'A':
            self.row = max(0, self.row - n)
        elif f == b'B':
            self.row = min(self.rows - 1, self.row + n)
        elif f == b'C':
            self.column = min(self.columns - 1, self.column + n)
        elif f == b'D':
            self.column = max(0, self.column - n)
        elif f == b'G' or f == b'`':
            self.column = min(self.columns - 1, n - 1)
        elif f == b'd':
            self.row = min(self.rows - 1, n - 1)
        elif f == b'K':
            mode = values[0] if values else 0
            line = self.cells[self.row]
            span = {0: range(self.column, self.columns), 1: range(0, self.column + 1),
                    2: range(self.columns)}.get(mode, ())
            for c in span:
                line[c] = ' '
        elif f == b'J':
            mode = values[0] if values else 0
            if mode == 0:
                rows = range(self.row + 1, self.rows)
                for c in range(self.column, self.columns):
                    self.cells[self.row][c] = ' '
            elif mode == 1:
                rows = range(0, self.row)
                for c in range(0, self.column + 1):
                    self.cells[self.row][c] = ' '
            else:
                rows = range(self.rows)
            for r in rows:
                self.cells[r] = [' '] * self.columns
        elif f == b'X':
            for c in range(self.column, min(self.columns, self.column + n)):
                self.cells[self.row][c] = ' '
        elif f == b'P':
            line = self.cells[self.row]
            del line[self.column:self.column + n]
            line.extend([' '] * (self.columns - len(line)))
        elif f == b'@':
            line = self.cells[self.row]
            for _ in range(n):
                line.insert(self.column, ' ')
            del line[self.columns:]
        elif f == b'L':
            if self.top <= self.row <= self.bottom:
                self.scroll_down(self.row, min(n, self.bottom - self.row + 1))
        elif f == b'M':
            if self.top <= self.row <= self.bottom:
                self.scroll_up(self.row, min(n, self.bottom - self.row + 1))
        elif f == b'S':
            self.scroll_up(self.top, n)
        elif f == b'T':
            self.scroll_down(self.top, n)
        elif f == b'r':
            self.top = (values[0] if values and values[0] else 1) - 1
            self.bottom = (values[1] if len(values) > 1 and values[1] else self.rows) - 1
            self.row = self.column = 0
        elif f == b'b':
            previous = self.cells[self.row][self.column - 1] if self.column else ' '
            self.put((previous * n).encode())
