#!/usr/bin/env node
// Developer script, not run by CI: runs the note model's own TensorFlow.js graph on the deterministic
// test windows and writes the reference activations the C++ port is checked against.
//
//   mkdir /tmp/golden && cd /tmp/golden && npm install @tensorflow/tfjs@3
//   NODE_PATH=/tmp/golden/node_modules node tools/note-model/golden.js \
//       build/cache/note-model/package/model tests/listen/fixtures/note-model-golden.txt
//
// The windows are made by the same formula as in tests/listen/NoteModelTest.cpp (goldenWindow).
'use strict';
const fs = require('fs');
const path = require('path');
const tf = require('@tensorflow/tfjs');

const kSamples = 43844;
const kKeys = 88;
// Kept frames: every sixth and the last (whose border the convolutions pad); the silent window
// needs only a few.
const keptFrames = (kind) => kind === 'silence' ? [0, 86, 171]
    : [...Array(29).keys()].map((i) => i * 6).concat([171]);

// A chord that starts at 0.3 s, a melody note at 1.1 s and a little deterministic noise; each
// sample is rounded to float as the C++ side does.
function goldenWindow(kind) {
    const x = new Float32Array(kSamples);
    if (kind === 'silence') return x;
    let seed = 12345;
    const chord = [261.6256, 329.6276, 391.9954];
    for (let i = 0; i < kSamples; ++i) {
        const t = i / 22050;
        let v = 0;
        if (t >= 0.3) {
            const env = Math.exp(-(t - 0.3) * 1.5);
            for (const f of chord) v += 0.2 * env * Math.sin(2 * Math.PI * f * (t - 0.3));
        }
        if (t >= 1.1) v += 0.3 * Math.exp(-(t - 1.1) * 2.0) * Math.sin(2 * Math.PI * 587.3295 * (t - 1.1));
        seed = (seed * 1103515245 + 12345) % 2147483648;
        v += 0.01 * (seed / 2147483648 - 0.5);
        x[i] = v;
    }
    return x;
}

async function main() {
    const [modelDir, outFile] = process.argv.slice(2);
    if (!modelDir || !outFile) throw new Error('usage: golden.js MODEL_DIR OUT_FILE');
    await tf.setBackend('cpu');
    const json = JSON.parse(fs.readFileSync(path.join(modelDir, 'model.json'), 'utf8'));
    const bin = fs.readFileSync(path.join(modelDir, json.weightsManifest[0].paths[0]));
    const handler = {
        load: async () => ({
            modelTopology: json.modelTopology,
            weightSpecs: json.weightsManifest.flatMap((g) => g.weights),
            weightData: bin.buffer.slice(bin.byteOffset, bin.byteOffset + bin.byteLength),
            format: json.format,
            generatedBy: json.generatedBy,
            convertedBy: json.convertedBy,
            signature: json.signature,
        }),
    };
    const model = await tf.loadGraphModel(handler);
    const lines = ['# window frame: 88 note then 88 onset activations'];
    for (const kind of ['music', 'silence']) {
        const input = tf.tensor3d(goldenWindow(kind), [1, kSamples, 1]);
        const start = Date.now();
        const [notes, onsets] = model.execute(input, ['Identity_1:0', 'Identity_2:0']);
        const n = await notes.data();
        const o = await onsets.data();
        console.error(`${kind}: ${Date.now() - start} ms`);
        for (const f of keptFrames(kind)) {
            const row = [];
            for (let k = 0; k < kKeys; ++k) row.push(n[f * kKeys + k].toFixed(5));
            for (let k = 0; k < kKeys; ++k) row.push(o[f * kKeys + k].toFixed(5));
            lines.push(`${kind} ${f} ${row.join(' ')}`);
        }
    }
    fs.writeFileSync(outFile, lines.join('\n') + '\n');
}

main().catch((e) => { console.error(e); process.exit(1); });
