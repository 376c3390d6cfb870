// The layout check on small trees of its own, one per fault it must find.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { checkLayout, layoutPicture, readmePicture } from './folder_layout.mjs';

// A tree of files { 'path': 'text' } in a new folder; removed after the test.
function tree(t, files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `folder-layout-${process.pid}-`));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  for (const [file, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    fs.writeFileSync(path.join(root, file), text);
  }
  return root;
}

// Three floors: base below middle/inner below top, each its own library, each folder its own
// namespace.
const kLayered = {
  'CMakeLists.txt': `
    add_library(riverlink_base STATIC base/base.cpp)
    add_library(riverlink_middle_inner STATIC middle/inner/middle.cpp)  # a comment (with parentheses)
    target_link_libraries(riverlink_middle_inner PUBLIC riverlink_base)
    add_subdirectory(top)`,
  'top/CMakeLists.txt': `
    add_executable(riverlink-top "main.cpp")
    target_link_libraries(riverlink-top PRIVATE riverlink_middle_inner PkgConfig::SOMETHING)`,
  'base/base.h': '#pragma once\nnamespace riverlink::base {\nnamespace detail {}\n}\n',
  'base/base.cpp': '#include "base/base.h"\n#include "generated.h"\nnamespace riverlink::base {\n}\n',
  'middle/inner/middle.h': '#pragma once\n#include "base/base.h"\nnamespace riverlink::middle::inner {\n}\n',
  'middle/inner/middle.cpp': '#include "middle/inner/middle.h"\nnamespace {\n}\n',
  'top/main.cpp': '#include "middle/inner/middle.h"\n#include "base/base.h"\n#include <vector>\n' +
    '// namespace riverlink::elsewhere { in a comment\nnamespace {\n}\n',
};

test('a layered tree has its floors and no fault', (t) => {
  const { floors, owner, faults } = checkLayout(tree(t, kLayered));
  assert.deepEqual(faults, []);
  assert.deepEqual(Object.fromEntries(floors), { base: 0, 'middle/inner': 1, top: 2 });
  assert.equal(owner.get('top'), 'riverlink-top');
});

test('the picture shows the floors from the top and the folders beside the sources', (t) => {
  const root = tree(t, { 'src/x': '', 'docs/a.md': '', 'build-test/x': '', '.git/x': '', '.ci/run': '',
    '.gitignore': '/build-*/\n' });
  const floors = new Map([['base', 0], ['middle/inner', 1], ['other', 0]]);
  assert.equal(layoutPicture(path.join(root, 'src'), floors),
    'floor 1   middle/inner/\nfloor 0   base/  other/\nbeside    .ci/  docs/');
  fs.writeFileSync(path.join(root, 'README.md'),
    '# A\n<!-- the picture folder_layout.mjs prints -->\n```text\nfloor 0   base/\n```\nmore\n');
  assert.equal(readmePicture(path.join(root, 'README.md')), 'floor 0   base/');
});

const faultCases = [
  {
    name: 'two folders that include each other',
    change: { 'base/base.cpp': '#include "middle/inner/middle.h"\n' },
    fault: /base, middle\/inner include each other:\n {4}base\/base\.cpp includes middle\/inner\/middle\.h/,
  },
  {
    name: 'a ring of three folders',
    change: { 'base/base.h': '#include "top/top.h"\n', 'top/top.h': '#pragma once\n' },
    fault: /base, middle\/inner, top include each other/,
  },
  {
    name: 'an include of a library that is not linked',
    change: { 'CMakeLists.txt': kLayered['CMakeLists.txt'].replace('PUBLIC riverlink_base', '') },
    fault: /middle\/inner\/middle\.h includes base\/base\.h, but riverlink_middle_inner does not link riverlink_base/,
  },
  {
    name: 'a library that a linked library keeps to itself',
    change: { 'CMakeLists.txt': kLayered['CMakeLists.txt'].replace('PUBLIC riverlink_base', 'PRIVATE riverlink_base') },
    fault: /top\/main\.cpp includes base\/base\.h, but riverlink-top does not link riverlink_base/,
  },
  {
    name: 'a folder that two libraries build',
    change: { 'CMakeLists.txt': `${kLayered['CMakeLists.txt']}\nadd_library(other base/base.cpp)` },
    fault: /base\/ is built by other, riverlink_base: one target per folder/,
  },
  {
    name: 'a folder that no target builds',
    change: { 'loose/loose.h': '#pragma once\n' },
    fault: /loose\/ is built by no target/,
  },
  {
    name: 'a library not named after its folder',
    change: { 'CMakeLists.txt': kLayered['CMakeLists.txt'].replaceAll('riverlink_middle_inner', 'riverlink_middle') },
    fault: /middle\/inner\/ is built by riverlink_middle: its library is named riverlink_middle_inner/,
  },
  {
    name: 'a program not named after its folder',
    change: { 'top/CMakeLists.txt': kLayered['top/CMakeLists.txt'].replaceAll('riverlink-top', 'top_program') },
    fault: /top\/ is built by top_program: its program is named riverlink-top or riverlink_top/,
  },
  {
    name: 'a namespace that is not the folder\'s path',
    change: { 'middle/inner/middle.h': '#pragma once\n#include "base/base.h"\nnamespace riverlink::middle {\n}\n' },
    fault: /middle\/inner\/middle\.h:3 opens namespace riverlink::middle: the files of middle\/inner\/ are riverlink::middle::inner/,
  },
  {
    name: 'a file that opens the namespace of another folder',
    change: { 'base/base.cpp': '#include "base/base.h"\nnamespace riverlink::base {\n}\nnamespace riverlink::middle::inner {\n}\n' },
    fault: /base\/base\.cpp:4 opens namespace riverlink::middle::inner: the files of base\/ are riverlink::base/,
  },
];

for (const { name, change, fault } of faultCases) {
  test(`finds ${name}`, (t) => {
    const { faults } = checkLayout(tree(t, { ...kLayered, ...change }));
    assert.ok(faults.some((found) => fault.test(found)), faults.join('\n'));
  });
}
