#!/usr/bin/env node
// Writes tests/data/crypto_vectors.json: encrypted texts made with Node's own
// crypto module, an implementation independent of the program's OpenSSL code.
// Layout: "ENCv1:" + Base64(salt16 | nonce16 | tag16 | ciphertext), key from
// PBKDF2-HMAC-SHA256 (200000 iterations, 32 bytes), AES-256-GCM with the
// 16-byte nonce as IV, no associated data.
//
// Run from the repository root: node scripts/make_crypto_vectors.js
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const ITERATIONS = 200000;

// Fixed salts and nonces so that the file is reproducible.
const vectors = [
    {
        password: 'correct horse',
        salt: '000102030405060708090a0b0c0d0e0f',
        nonce: 'f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff',
        plaintext: '{\n  "issues": []\n}',
    },
    {
        password: '비밀번호🔑',
        salt: '7f3e0c9a11d4b2e85a6c0f1e2d3c4b5a',
        nonce: '0123456789abcdef0123456789abcdef',
        plaintext: '한글 이슈 설명 🙂 👩‍💻\n둘째 줄\t탭 "인용" \\ /',
    },
    {
        password: ' blanks kept here ',
        salt: 'ffffffffffffffffffffffffffffffff',
        nonce: '00000000000000000000000000000000',
        plaintext: '',
    },
    {
        password: 'p',
        salt: 'a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5',
        nonce: '5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a',
        plaintext: 'x'.repeat(1000) + '끝',
    },
];

for (const v of vectors) {
    const salt = Buffer.from(v.salt, 'hex');
    const nonce = Buffer.from(v.nonce, 'hex');
    const key = crypto.pbkdf2Sync(Buffer.from(v.password, 'utf8'), salt, ITERATIONS, 32, 'sha256');
    const cipher = crypto.createCipheriv('aes-256-gcm', key, nonce, { authTagLength: 16 });
    const ct = Buffer.concat([cipher.update(Buffer.from(v.plaintext, 'utf8')), cipher.final()]);
    const tag = cipher.getAuthTag();
    v.key = key.toString('hex');
    v.encrypted = 'ENCv1:' + Buffer.concat([salt, nonce, tag, ct]).toString('base64');
}

const out = path.join(__dirname, '..', 'tests', 'data', 'crypto_vectors.json');
fs.writeFileSync(out, JSON.stringify({ iterations: ITERATIONS, vectors }, null, 2) + '\n');
