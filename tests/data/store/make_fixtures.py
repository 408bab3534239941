#!/usr/bin/env python3
"""Writes the golden files of this folder from the format descriptions alone,
independently of the C++ code that the tests compare with them:

  memdata_types.stream   record stream of a two-row table with one column of
                         every encodable data type and a RECID column
  store.zemlar-expert-store
                         export file of the store kind, date 26.04.2011 12:00

RC6-32/20, the CTSx mode and KDFx are written out here as well; they are
checked first against the RC6 paper's vectors and the published CTSx vector of
the cryptography library (key "TCipher_RC6").

    python3 make_fixtures.py
"""

import hashlib
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
M = 0xFFFFFFFF
ROUNDS = 20


def rotl(x, n):
    n &= 31
    return ((x << n) | (x >> (32 - n))) & M if n else x


def rc6_schedule(key):
    c = max(1, (len(key) + 3) // 4)
    words = [0] * c
    for i, b in enumerate(key):
        words[i // 4] |= b << (8 * (i % 4))
    t = 2 * ROUNDS + 4
    s = [0] * t
    s[0] = 0xB7E15163
    for i in range(1, t):
        s[i] = (s[i - 1] + 0x9E3779B9) & M
    a = b = i = j = 0
    for _ in range(3 * max(c, t)):
        a = s[i] = rotl((s[i] + a + b) & M, 3)
        b = words[j] = rotl((words[j] + a + b) & M, (a + b) & M)
        i, j = (i + 1) % t, (j + 1) % c
    return s


def rc6_encrypt(s, block):
    a, b, c, d = struct.unpack('<4I', block)
    b, d = (b + s[0]) & M, (d + s[1]) & M
    for i in range(1, ROUNDS + 1):
        t = rotl((b * (2 * b + 1)) & M, 5)
        u = rotl((d * (2 * d + 1)) & M, 5)
        a = (rotl(a ^ t, u) + s[2 * i]) & M
        c = (rotl(c ^ u, t) + s[2 * i + 1]) & M
        a, b, c, d = b, c, d, a
    return struct.pack('<4I', (a + s[2 * ROUNDS + 2]) & M, b, (c + s[2 * ROUNDS + 3]) & M, d)


def ctsx_encode(s, data):
    feedback = bytearray(rc6_encrypt(s, b'\xff' * 16))
    out = bytearray()
    whole = len(data) // 16 * 16
    for k in range(0, whole, 16):
        block = rc6_encrypt(s, bytes(x ^ y for x, y in zip(data[k:k + 16], feedback)))
        out += block
        feedback = bytearray(x ^ y for x, y in zip(feedback, block))
    for k in range(whole, len(data)):
        byte = data[k] ^ rc6_encrypt(s, bytes(feedback))[0]
        out.append(byte)
        feedback = feedback[1:] + feedback[15:16]
        feedback[15] ^= byte
    return bytes(out)


def kdfx(data, seed, size, index=1):
    key = bytearray()
    for i in range(size):
        h = hashlib.sha512()
        for part in (struct.pack('>I', i), bytes(key), struct.pack('>I', index), struct.pack('>I', len(seed)), seed,
                     struct.pack('>I', len(data)), data):
            h.update(part)
        folded = 0
        for b in h.digest():
            folded ^= b
        key.append(folded)
    return bytes(key)


def self_check():
    paper = [
        ('00' * 16, '00' * 16, '8fc3a53656b1f778c129df4e9848a41e'),
        ('0123456789abcdef0112233445566778', '02132435465768798a9bacbdcedfe0f1', '524e192f4715c6231f51f6367ea43f18'),
        ('00' * 32, '00' * 16, '8f5fbd0510d15fa893fa3fda6e857ec2'),
    ]
    for key, plain, cipher in paper:
        assert rc6_encrypt(rc6_schedule(bytes.fromhex(key)), bytes.fromhex(plain)).hex() == cipher
    plain = bytes.fromhex('3044ED6E45A496F5F635A2EB3D1A5DD6CB1D09822DBDF560C2B858A191F981B1')
    assert ctsx_encode(rc6_schedule(b'TCipher_RC6'), plain).hex() == \
        '987165a110febdf907853efc21dbfca18f5f8bf74528810def9a227af0622cc6'


# ------------------------------------------------------------ value encoding

def integer(v):
    if -128 <= v <= 127:
        return b'\x02' + struct.pack('<b', v)
    if -32768 <= v <= 32767:
        return b'\x03' + struct.pack('<h', v)
    return b'\x04' + struct.pack('<i', v)


def string(text):
    u = text.encode('utf-8')
    units = len(text.encode('utf-16-le')) // 2
    if len(u) < 2 * units:
        if any(b >= 128 for b in u):
            return b'\x14' + struct.pack('<i', len(u)) + u
        if len(u) > 255:
            return b'\x0c' + struct.pack('<i', len(u)) + u
        return b'\x06' + bytes([len(u)]) + u
    return b'\x12' + struct.pack('<i', units) + text.encode('utf-16-le')


def ident(text):
    u = text.encode('utf-8')
    return b'\x07' + bytes([len(u)]) + u


def boolean(v):
    return b'\x09' if v else b'\x08'


def extended(x):
    # x87 extended of a double: explicit integer bit, 15-bit exponent
    if x == 0:
        return b'\x05' + bytes(10)
    import math
    m, e = math.frexp(abs(x))
    mantissa = int(m * (1 << 64))
    exponent = e - 1 + 16383
    return b'\x05' + struct.pack('<Q', mantissa) + struct.pack('<H', exponent | (0x8000 if x < 0 else 0))


def date(v):
    return b'\x11' + struct.pack('<d', v)


def currency(scaled):
    return b'\x10' + struct.pack('<q', scaled)


# ------------------------------------------------------------ memory table

def record_stream(class_name, fields, rows):
    """fields: (type name, size, name); rows: per field a value or None."""
    description = 'FIELDS %d\n' % len(fields) + ''.join('%s %d %s\n' % f for f in fields)
    out = b'TPF0' + string(class_name) + string(description) + integer(len(rows)) + b'\x01'
    for row in rows:
        for (kind, _, name), value in zip(fields, row):
            if name.upper() == 'RECID':
                continue
            blob = kind in ('ftBlob', 'ftMemo', 'ftGraphic', 'ftFmtMemo')
            dated = kind in ('ftDate', 'ftTime', 'ftDateTime')
            if not blob and (value is None or (dated and value == 0)):
                out += boolean(True)
                continue
            out += boolean(False)
            if kind in ('ftSmallint', 'ftInteger', 'ftWord', 'ftAutoInc', 'ftByte'):
                out += integer(value)
            elif kind == 'ftBoolean':
                out += boolean(value)
            elif kind == 'ftFloat':
                out += extended(value)
            elif kind == 'ftCurrency':
                out += currency(value)
            elif dated:
                out += date(value)
            elif kind in ('ftBytes', 'ftBlob', 'ftGraphic'):
                out += string((value or b'').decode('latin-1'))
            else:
                out += string(value or '')
    return out + b'\x00'


TYPES_FIELDS = [
    ('ftInteger', 0, 'RECID'),
    ('ftString', 50, 'NAME'),
    ('ftSmallint', 0, 'SMALL'),
    ('ftInteger', 0, 'NUMBER'),
    ('ftWord', 0, 'FUEL'),
    ('ftBoolean', 0, 'IS_VALID'),
    ('ftFloat', 0, 'LAT'),
    ('ftCurrency', 0, 'PRICE'),
    ('ftDate', 0, 'DAY'),
    ('ftTime', 0, 'AT'),
    ('ftDateTime', 0, 'DATE_TIME'),
    ('ftBytes', 4, 'RAW'),
    ('ftAutoInc', 0, 'Row'),
    ('ftBlob', 0, 'DATA'),
    ('ftMemo', 0, 'Comment'),
    ('ftGraphic', 0, 'PICTURE'),
    ('ftFmtMemo', 0, 'RICH'),
    ('ftByte', 0, 'RELAY1'),
]

TYPES_ROWS = [
    [7, 'Дом 5', -300, 100000, 65535, True, 51.6575406981495, 12345, 40659.0, 0.5, 40659.5, b'\x00\xff\x10A',
     1, b'\x01\x80\xfe', 'Привет', b'', 'abc', 255],
    [None, None, None, None, None, None, None, None, None, 0.0, 0.0, None, None, None, None, None, None, None],
]

STORE_TEXT = '[TZemlarExpertStore.Begin]\r\nTFormPlayer.Left=10\r\nTFormPlayer.Top=20\r\n[TZemlarExpertStore.End]\r\n'
EXPORT_DATE = 40659.5  # 26.04.2011 12:00
PASSWORD = b'wqpt8317rxzbne'


def export_file(kind_name, payload, when, password):
    salt = hashlib.md5(password).hexdigest().upper().encode()
    key = kdfx(password, salt, 256)
    text = ctsx_encode(rc6_schedule(key), payload).hex().upper()
    return (b'TPF0' + ident('ZemlarExpert.ExportFile[%s]' % kind_name) + date(when) + integer(len(text)) +
            string(hashlib.md5(text.encode()).hexdigest().upper()) + string(text))


def main():
    self_check()
    with open(os.path.join(HERE, 'memdata_types.stream'), 'wb') as f:
        f.write(record_stream('TdxMemDataEx', TYPES_FIELDS, TYPES_ROWS))
    payload = record_stream('TdxMemDataEx', [('ftAutoInc', 0, 'Row'), ('ftMemo', 0, 'Store')], [[None, STORE_TEXT]])
    with open(os.path.join(HERE, 'store.zemlar-expert-store'), 'wb') as f:
        f.write(export_file('eiStore', payload, EXPORT_DATE, PASSWORD))
    return 0


if __name__ == '__main__':
    sys.exit(main())
