// SPDX-License-Identifier: MIT
// The disc-image reader's exports in the page's two WebAssembly builds,
// driven by the page's own worker (web/worker.js): Module.discRead gives
// the image's bytes, web_disc_open lists the article files, and each one's
// bytes are read back by the worker's executor of the plan web_disc_plan
// makes.  Each must equal the file put into the image, for images that
// xorriso makes here and raw sectors that disc_wrap_sectors wraps from
// them.
//
//     node disc_exports_test.mjs FILTER.js... --wrap DISC_WRAP_SECTORS

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

const worker = createRequire(import.meta.url)(
    path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'worker.js'));
// The numbers web_disc_open returns short of a count, as the worker names
// them, and the page's words for the reader's reasons.
const { OPENED, REASON_WORDS, noteText } = createRequire(import.meta.url)(
    path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'words.js'));

const args = process.argv.slice(2);
const wrapAt = args.indexOf('--wrap');
const wrapSectors = args[wrapAt + 1];
const filters = args.filter((_, i) => i !== wrapAt && i !== wrapAt + 1);

// The builds are for a worker: these are what they look for there.
globalThis.self = globalThis;
globalThis.importScripts = () => {};
globalThis.location = { href: 'file:///' };

async function load(filter) {
    const source = fs.readFileSync(filter, 'utf8');
    return new Function(`${source}; return createFilter;`)()();
}

// Bytes that differ from place to place, so that a payload taken from the
// wrong offset shows.
function pattern(size, seed) {
    const bytes = Buffer.alloc(size);
    let x = seed;
    for (let i = 0; i < size; ++i) {
        x = (x * 1103515245 + 12345) >>> 0;
        bytes[i] = x >>> 24;
    }
    return bytes;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'disc-exports-'));
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
const tree = path.join(dir, 'tree');
const articles = {
    'ARTICLES.ART': pattern(300000, 1),
    'news/1994/articles.art': pattern(5000, 2),
};
for (const [name, bytes] of Object.entries(articles)) {
    fs.mkdirSync(path.dirname(path.join(tree, name)), { recursive: true });
    fs.writeFileSync(path.join(tree, name), bytes);
}
fs.writeFileSync(path.join(tree, 'readme.txt'), 'not an article file\n');

function makeImage(name, options, wrapMode) {
    const iso = path.join(dir, `${name}.iso`);
    if (!fs.existsSync(iso))
        execFileSync('xorriso', ['-as', 'mkisofs', '-quiet', ...options, '-o', iso, tree], { stdio: 'ignore' });
    if (!wrapMode)
        return iso;
    const raw = path.join(dir, `${name}.${wrapMode}.bin`);
    execFileSync(wrapSectors, [wrapMode, iso, raw]);
    return raw;
}

// What the worker does: the plan of the i'th file offered, carried out by
// its own executor over the image as a Blob.
async function readArticle(M, image, i) {
    const count = M._web_disc_plan(i, image.length);
    assert.ok(count >= 0, M.UTF8ToString(M._web_disc_plan_why()));
    const plan = worker.wasmPlan(M, count);
    const reader = worker.planReader(new Blob([image]), plan, 1 << 20,
        { now: () => performance.now(), setTimeout, clearTimeout });
    const chunks = [];
    for (let bytes; (bytes = await reader.read()).length > 0;)
        chunks.push(Buffer.from(bytes));
    return Buffer.concat(chunks);
}

function open(M, image) {
    M.discRead = (offset, size) => {
        assert.ok(offset >= 0 && offset + size <= image.length, `read outside the image: ${offset} + ${size}`);
        return image.subarray(offset, offset + size);
    };
    return M._web_disc_open(image.length, 0);
}

// Each case's names in the image, and the file in the tree each one is.
const same = Object.fromEntries(Object.keys(articles).map(name => [name, name]));
const isoNames = { 'ARTICLES.ART': 'ARTICLES.ART', 'NEWS/1994/ARTICLES.ART': 'news/1994/articles.art' };
const cases = [
    { name: 'plain', options: ['--norock'], wrap: '', names: isoNames, layout: [2048, 0] },
    { name: 'joliet', options: ['--norock', '-J'], wrap: '', names: same, layout: [2048, 0] },
    { name: 'rock_ridge', options: ['-R'], wrap: '', names: same, layout: [2048, 0] },
    { name: 'rock_ridge', options: ['-R'], wrap: 'mode1', names: same, layout: [2352, 16] },
    { name: 'joliet', options: ['--norock', '-J'], wrap: 'mode2form1', names: same, layout: [2352, 24] },
    { name: 'rock_ridge', options: ['-R'], wrap: '2336', names: same, layout: [2336, 8] },
];

for (const filter of filters) {
    const build = path.basename(filter);
    test(`${build}: article files read out of each image give their bytes`, async () => {
        const M = await load(filter);
        for (const c of cases) {
            const label = `${c.name}${c.wrap ? ` as ${c.wrap}` : ''}`;
            const image = fs.readFileSync(makeImage(c.name, c.options, c.wrap));
            assert.equal(open(M, image), 2, label);
            assert.ok(M._web_disc_plan(0, image.length) >= 0, label);
            assert.deepEqual([M._web_disc_plan_sector_size(), M._web_disc_plan_data_offset()], c.layout, label);
            const names = [];
            for (let i = 0; i < 2; ++i) {
                const name = M.UTF8ToString(M._web_disc_name(i));
                names.push(name);
                const original = articles[c.names[name]];
                assert.ok(original, `${label}: ${name} is not in the tree`);
                assert.equal(M._web_disc_size(i), original.length, `${label}: ${name}`);
                assert.equal(M.UTF8ToString(M._web_disc_unreadable(i)), '', `${label}: ${name}`);
                assert.ok((await readArticle(M, image, i)).equals(original), `${label}: the bytes of ${name}`);
            }
            assert.deepEqual(names.sort(), Object.keys(c.names).sort(), label);
        }
    });

    test(`${build}: an article file is no image; a damaged one is refused with a reason`, async () => {
        const M = await load(filter);
        assert.equal(open(M, articles['ARTICLES.ART']), OPENED.NOT_AN_IMAGE);
        const image = fs.readFileSync(makeImage('plain', ['--norock'], ''));
        // Cut inside the big article file's extent: the reader must not
        // serve it.  It refuses the image, or leaves the file out with a
        // note, or offers it as unreadable: each says why.
        const cut = image.subarray(0, 40 * 2048);
        const count = open(M, cut);
        const pastItsEnd = /lies past (its|the) end/;
        const reason = (json) => JSON.parse(M.UTF8ToString(json) || 'null');
        if (count === OPENED.REFUSED) {
            assert.match(noteText(reason(M._web_disc_refusal())), pastItsEnd);
            assert.equal(M._web_disc_plan(0, cut.length), -1);
        } else {
            const notes = Array.from({ length: M._web_disc_note_count() }, (_, k) => reason(M._web_disc_note(k)));
            for (let i = 0; i < count; ++i) {
                if (M._web_disc_size(i) !== articles['ARTICLES.ART'].length)
                    continue;
                const why = reason(M._web_disc_unreadable(i));
                assert.ok(why !== null || M._web_disc_plan(i, cut.length) === -1, 'the cut file is served');
                notes.push(why || reason(M._web_disc_plan_why()));
            }
            assert.ok(notes.some((note) => note.path === 'ARTICLES.ART' && pastItsEnd.test(noteText(note))),
                JSON.stringify(notes));
        }
        // A read the worker cannot make (the file changed) refuses too.
        M.discRead = () => { throw new Error('NotReadableError'); };
        assert.equal(M._web_disc_open(image.length, 0), OPENED.NOT_AN_IMAGE);
        // So does a read that gives fewer bytes than asked for.
        M.discRead = (offset, size) => image.subarray(offset, offset + size - 1);
        assert.equal(M._web_disc_open(image.length, 0), OPENED.NOT_AN_IMAGE);
    });

    // Every file chosen is looked at first, through the browser's slow
    // synchronous reads: telling a plain article file from an image must
    // not read a whole 4 MiB window of it.
    test(`${build}: an article file is told from an image in small reads`, async () => {
        const M = await load(filter);
        const article = pattern(16 << 20, 3);
        let read = 0;
        M.discRead = (offset, size) => { read += size; return article.subarray(offset, offset + size); };
        assert.equal(M._web_disc_open(article.length, 0), OPENED.NOT_AN_IMAGE);
        assert.ok(read < (4 << 20), `${read} bytes read`);
    });

    // The reasons are named in the reader; the words for them are the
    // page's: each name must have its words, and no words a name the
    // reader no longer gives.
    test(`${build}: the page has words for every reason the reader gives`, async () => {
        const M = await load(filter);
        const names = JSON.parse(M.UTF8ToString(M._web_disc_reason_names()));
        assert.equal(names[0], 'none');
        assert.deepEqual(Object.keys(REASON_WORDS).sort(), names.slice(1).sort());
    });
}

// The worker's whole run on each image, its reads served from slices a
// fake page gives (as in WebKit from file://, where the worker reads no
// file itself), against the same run reading the image at once: the same
// listing, and the same text of each article file, though the reader's
// calls are run again after each miss.  The slices are of 1,000 bytes, so
// that the descriptors and folders straddle them.
async function runWorker(M, image, entry, given) {
    const messages = [];
    let runs = 0;
    const env = {
        now: () => performance.now(), setTimeout, clearTimeout, post: (m) => messages.push(m),
        createFilter: async () => M,
        readSync: given ? given.read : (file, offset, size) => image.subarray(offset, offset + size),
        settle: given && ((call) => given.settle(() => { ++runs; return call(); })),
    };
    const file = Object.assign(new Blob([image]), { name: 'DISC.BIN', lastModified: 1 });
    await worker.run([file], entry, { cancelled: false, reader: null }, env);
    const parts = await Promise.all(messages.filter((m) => m.type === 'part').map((m) => m.blob.arrayBuffer()));
    return {
        runs, text: Buffer.concat(parts.map((b) => Buffer.from(b))),
        shown: messages.filter((m) => m.type !== 'part' && m.type !== 'progress' && m.type !== 'end')
            .concat(messages.filter((m) => m.type === 'end').map(({ how, name }) => ({ how, name }))),
    };
}

for (const filter of filters) {
    const build = path.basename(filter);
    test(`${build}: read from slices the page gives, as read at once`, async () => {
        const M = await load(filter);
        for (const c of cases) {
            const label = `${c.name}${c.wrap ? ` as ${c.wrap}` : ''}`;
            const image = fs.readFileSync(makeImage(c.name, c.options, c.wrap));
            for (const entry of [0, 1]) {
                const atOnce = await runWorker(M, image, entry, null);
                const sliced = await runWorker(M, image, entry, worker.givenSlices({ slice: 1000 }));
                assert.equal(atOnce.shown[atOnce.shown.length - 1].how, 'done', label);
                assert.ok(atOnce.text.length > 0, label);
                assert.deepEqual(sliced.shown, atOnce.shown, label);
                assert.ok(sliced.text.equals(atOnce.text), `${label}: the text of file ${entry}`);
                assert.ok(sliced.runs > 2, `${label}: ${sliced.runs} runs`);
            }
        }
    });
}
