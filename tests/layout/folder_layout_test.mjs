// The layout check on small trees of its own, one per fault it must find.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { checkLayout } from './folder_layout.mjs';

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

// Three floors: base below middle below top, each its own library.
const kLayered = {
  'CMakeLists.txt': `
    add_library(base STATIC base/base.cpp)
    add_library(middle STATIC middle/middle.cpp)  # a comment (with parentheses)
    target_link_libraries(middle PUBLIC base)
    add_subdirectory(top)`,
  'top/CMakeLists.txt': `
    add_executable(top_program "main.cpp")
    target_link_libraries(top_program PRIVATE middle PkgConfig::SOMETHING)`,
  'base/base.h': '#pragma once\n',
  'base/base.cpp': '#include "base/base.h"\n#include "generated.h"\n',
  'middle/middle.h': '#pragma once\n#include "base/base.h"\n',
  'middle/middle.cpp': '#include "middle/middle.h"\n',
  'top/main.cpp': '#include "middle/middle.h"\n#include "base/base.h"\n#include <vector>\n',
};

test('a layered tree has its floors and no fault', (t) => {
  const { floors, owner, faults } = checkLayout(tree(t, kLayered));
  assert.deepEqual(faults, []);
  assert.deepEqual(Object.fromEntries(floors), { base: 0, middle: 1, top: 2 });
  assert.equal(owner.get('top'), 'top_program');
});

const faultCases = [
  {
    name: 'two folders that include each other',
    change: { 'base/base.cpp': '#include "middle/middle.h"\n' },
    fault: /base, middle include each other:\n {4}base\/base\.cpp includes middle\/middle\.h/,
  },
  {
    name: 'a ring of three folders',
    change: { 'base/base.h': '#include "top/top.h"\n', 'top/top.h': '#pragma once\n' },
    fault: /base, middle, top include each other/,
  },
  {
    name: 'an include of a library that is not linked',
    change: { 'CMakeLists.txt': kLayered['CMakeLists.txt'].replace('PUBLIC base', '') },
    fault: /middle\/middle\.h includes base\/base\.h, but middle does not link base/,
  },
  {
    name: 'a library that a linked library keeps to itself',
    change: { 'CMakeLists.txt': kLayered['CMakeLists.txt'].replace('PUBLIC base', 'PRIVATE base') },
    fault: /top\/main\.cpp includes base\/base\.h, but top_program does not link base/,
  },
  {
    name: 'a folder that two libraries build',
    change: { 'CMakeLists.txt': `${kLayered['CMakeLists.txt']}\nadd_library(other base/base.cpp)` },
    fault: /base\/ is built by base, other: one target per folder/,
  },
  {
    name: 'a folder that no target builds',
    change: { 'loose/loose.h': '#pragma once\n' },
    fault: /loose\/ is built by no target/,
  },
];

for (const { name, change, fault } of faultCases) {
  test(`finds ${name}`, (t) => {
    const { faults } = checkLayout(tree(t, { ...kLayered, ...change }));
    assert.ok(faults.some((found) => fault.test(found)), faults.join('\n'));
  });
}
