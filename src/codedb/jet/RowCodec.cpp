/*
 * Splits stored rows into per-column byte ranges and packs column values back into rows, for both
 * the one-byte (Jet3) and two-byte (Jet4) count layouts. A row holds, in order: its column count,
 * then fixed-width data at each column's offset, then variable-length data, then the
 * variable-column offset table and the variable-column count, and last a null mask with one bit
 * per column number. splitRow reads this layout from the end backwards and packRow writes it front
 * to back. Boolean columns are stored only as their mask bit.
 */
#include "RowCodec.h"

#include <algorithm>

namespace jet {
namespace {

std::string where(const TableDef& t) { return "表（第 " + std::to_string(t.page) + " 页）的行"; }

// Variable offsets of a Jet4 row: n + 1 entries, the last being end-of-data.
void jet4Offsets(ByteView row, size_t maskSize, size_t n, std::vector<uint16_t>& offs) {
    const size_t len = row.size();
    offs.resize(n + 1);
    // The count takes the two bytes before the mask, and entry i sits 2*i bytes before that. The
    // table is stored last entry first, so reading backwards yields offsets in column order.
    for (size_t i = 0; i <= n; ++i) offs[i] = row.u16(len - maskSize - 4 - 2 * i);
}

void jet3Offsets(ByteView row, size_t maskSize, size_t n, std::vector<uint16_t>& offs) {
    const size_t len = row.size();
    // A first estimate of one jump byte per 256 bytes of row: a 600-byte row gives 599 / 256 = 2.
    size_t jumps = (len - 1) / 256;
    const size_t p = len - maskSize - jumps - 2;
    if (p < n + 1 || p >= len) throw CorruptFileError("行的变长列偏移表超出行范围");
    if ((p - n) / 256 < jumps) --jumps;
    size_t used = 0;
    offs.resize(n + 1);
    for (size_t i = 0; i <= n; ++i) {
        while (used < jumps && row.u8(len - maskSize - 2 - used) == i) ++used;
        offs[i] = uint16_t(row.u8(p - i) + 256 * used);
    }
}

// Jet3 offsets are one byte; each 256-byte boundary crossed gets a jump
// entry naming the first offset past it. Offsets, jumps and the count follow
// the variable data.
void appendJet3Offsets(Bytes& buf, const std::vector<size_t>& offs, size_t maskSize) {
    const size_t n = offs.size() - 1;
    const size_t eodPos = buf.size();
    // Boundaries the variable data has crossed: data ending at 600 gives 2.
    const size_t realJumps = eodPos / 256;
    size_t total = realJumps;
    while ((eodPos + (n + 1) + total + 1 + maskSize - 1) / 256 > total) ++total;
    // Jump bytes beyond the data's own boundaries name no offset and stay 0xFF.
    if (total > realJumps + 1) throw JetError("行太长，无法按 Access 97 格式存放");
    // Offsets are written last first, one low byte each, so jet3Offsets finds offs[i] at p - i.
    for (size_t k = n + 1; k-- > 0;) buf.push_back(uint8_t(offs[k] & 0xFF));
    std::vector<uint8_t> jumps(total, 0xFF);
    // Jump k names the first offset at or past 256 * (k + 1).
    for (size_t k = 0; k < realJumps; ++k)
        for (size_t i = 0; i <= n; ++i)
            if (offs[i] >= 256 * (k + 1)) {
                jumps[k] = uint8_t(i);
                break;
            }
    for (size_t k = total; k-- > 0;) buf.push_back(jumps[k]);
    buf.push_back(uint8_t(n));
}

}  // namespace

std::vector<RawField> splitRow(ByteView row, const TableDef& table, const JetFormat& f) {
    std::vector<RawField> fields;
    std::vector<uint16_t> offs;
    splitRow(row, table, f, fields, offs);
    return fields;
}

void splitRow(ByteView row, const TableDef& table, const JetFormat& f, std::vector<RawField>& fields,
              std::vector<uint16_t>& offs) {
    const size_t len = row.size();
    const size_t cw = f.rowCountSize;
    if (len < cw) throw CorruptFileError(where(table) + "长度为 0");
    // ncols is the row's own column count, which sizes the null mask at one bit per column.
    const size_t ncols = cw == 1 ? row.u8(0) : row.u16(0);
    const size_t maskSize = (ncols + 7) / 8;
    if (len < cw + maskSize) throw CorruptFileError(where(table) + "太短，放不下空值标记");
    ByteView mask = row.sub(len - maskSize, maskSize);
    // Column numbers at or past the row's count read as absent.
    auto bit = [&](uint16_t colNum) { return colNum < ncols && (mask.u8(colNum / 8) >> (colNum % 8) & 1); };

    size_t n = 0;
    size_t varEnd = len - maskSize;  // variable data may reach this far
    if (table.numVarCols > 0) {
        if (len < cw + maskSize + cw) throw CorruptFileError(where(table) + "太短，放不下变长列数");
        // The variable-column count sits just before the mask.
        n = cw == 1 ? row.u8(len - maskSize - 1) : row.u16(len - maskSize - 2);
        // Jet3 stores n + 1 offset bytes plus a count byte, giving n + 2. Jet4 stores n + 1
        // two-byte offsets plus a two-byte count, giving 2n + 4.
        const size_t tableBytes = cw == 1 ? n + 2 : 2 * n + 4;
        if (tableBytes + maskSize + cw > len) throw CorruptFileError(where(table) + "的变长列数 " + std::to_string(n) + " 超出行长");
        if (cw == 1)
            jet3Offsets(row, maskSize, n, offs);
        else
            jet4Offsets(row, maskSize, n, offs);
        varEnd = len - maskSize - tableBytes;
    }

    fields.assign(table.columns.size(), RawField{});
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const Column& c = table.columns[i];
        RawField& out = fields[i];
        out.present = bit(c.number);
        // For a Boolean, present holds the value, and no bytes are read.
        if (c.type == column_type::Boolean) continue;  // the bit is the value
        if (!out.present) continue;
        if (c.fixed()) {
            const size_t start = cw + c.fixedOffset;
            if (start + c.length > varEnd) {
                out.present = false;  // a row written before this column existed
                continue;
            }
            out.bytes = row.sub(start, c.length);
        } else {
            // As with fixed columns, a variable column beyond the row's count reads as null.
            if (c.varIndex >= n) {
                out.present = false;
                continue;
            }
            const size_t start = offs[c.varIndex];
            const size_t end = offs[c.varIndex + 1];
            // start < cw would point into the column count.
            if (start > end || end > varEnd || start < cw)
                throw CorruptFileError(where(table) + "中列“" + c.name + "”的位置不合理");
            out.bytes = row.sub(start, end - start);
        }
    }
}

// values must hold one entry per table column, in column order.
Bytes packRow(const TableDef& table, const std::vector<std::optional<Bytes>>& values, const JetFormat& f) {
    const size_t cw = f.rowCountSize;
    // The row records the table's maxCols rather than the number of columns given, and the mask is
    // sized by it.
    const size_t maxCols = table.maxCols;
    Bytes buf;
    if (cw == 1)
        buf.push_back(uint8_t(maxCols));
    else
        append16(buf, uint16_t(maxCols));
    size_t fixedLen = 0;
    for (const Column& c : table.columns)
        if (c.fixed() && c.type != column_type::Boolean) fixedLen = std::max<size_t>(fixedLen, c.fixedOffset + c.length);
    buf.resize(cw + fixedLen, 0);
    Bytes mask((maxCols + 7) / 8, 0);
    auto setBit = [&](uint16_t colNum) { mask[colNum / 8] |= uint8_t(1u << (colNum % 8)); };

    std::vector<const std::optional<Bytes>*> byVarIndex(table.numVarCols, nullptr);
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const Column& c = table.columns[i];
        const std::optional<Bytes>& v = values[i];
        if (c.type == column_type::Boolean) {
            // A Boolean is true when its value is non-empty with a non-zero first byte, and only
            // then is its bit set.
            if (v && !v->empty() && (*v)[0]) setBit(c.number);
            continue;
        }
        if (c.fixed()) {
            if (v) {
                // A longer value is cut to the column's length, and a shorter one leaves the rest
                // zero.
                std::copy_n(v->begin(), std::min<size_t>(v->size(), c.length), buf.begin() + cw + c.fixedOffset);
                setBit(c.number);
            }
        } else if (c.varIndex < byVarIndex.size()) {
            byVarIndex[c.varIndex] = &v;
            if (v) setBit(c.number);
        }
    }
    std::vector<size_t> offs(table.numVarCols + 1);
    for (size_t k = 0; k < table.numVarCols; ++k) {
        offs[k] = buf.size();
        // offs[k] is where column k's data starts, so a null column gets an empty range ending at
        // the next column's start.
        if (byVarIndex[k] && *byVarIndex[k]) buf.insert(buf.end(), (*byVarIndex[k])->begin(), (*byVarIndex[k])->end());
    }
    offs[table.numVarCols] = buf.size();
    if (table.numVarCols > 0) {
        if (cw == 1) {
            appendJet3Offsets(buf, offs, mask.size());
        } else {
            // Written last first, the reverse of how jet4Offsets reads them, and followed by the
            // count.
            for (size_t k = table.numVarCols + 1; k-- > 0;) append16(buf, uint16_t(offs[k]));
            append16(buf, table.numVarCols);
        }
    }
    buf.insert(buf.end(), mask.begin(), mask.end());
    return buf;
}

}  // namespace jet
