// The folders of a source tree, drawn from its #include lines and its CMake files: which library
// builds each folder, which folders each folder includes, and the floors they make. A folder may
// include only folders below it (no cycle), and only folders whose library its own target links.
//
//   node folder_layout.mjs SRC_DIR     prints the floors, exits 1 on any fault
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kSourceFile = /\.(h|hpp|cpp|cc)$/;
const kTargetKinds = new Set(['STATIC', 'SHARED', 'OBJECT', 'INTERFACE', 'MODULE', 'WIN32',
  'EXCLUDE_FROM_ALL']);
const kVisibilities = new Set(['PUBLIC', 'PRIVATE', 'INTERFACE']);

// The commands of one CMake file as [name, [argument...]], comments dropped, quotes kept whole.
function cmakeCommands(text) {
  const commands = [];
  let at = 0;
  const call = /([A-Za-z_][A-Za-z0-9_]*)\s*\(/y;
  while (at < text.length) {
    if (text[at] === '#') {
      at = text.indexOf('\n', at);
      if (at < 0) break;
      continue;
    }
    call.lastIndex = at;
    const match = call.exec(text);
    if (!match) {
      at++;
      continue;
    }
    at = call.lastIndex;
    const args = [];
    let word = '';
    let depth = 0;
    const endWord = () => {
      if (word) args.push(word);
      word = '';
    };
    for (; at < text.length; at++) {
      const c = text[at];
      if (c === '"') {
        const close = text.indexOf('"', at + 1);
        word += text.slice(at + 1, close < 0 ? text.length : close);
        at = close < 0 ? text.length : close;
      } else if (c === '#' && !word) {
        at = text.indexOf('\n', at);
        if (at < 0) at = text.length;
      } else if (c === '(') {
        depth++;
        word += c;
      } else if (c === ')') {
        if (depth === 0) break;
        depth--;
        word += c;
      } else if (/\s/.test(c)) {
        endWord();
      } else {
        word += c;
      }
    }
    endWord();
    at++;
    commands.push([match[1].toLowerCase(), args]);
  }
  return commands;
}

// Every target the CMake files under srcDir define: its sources (relative to srcDir), whether it
// is a library, and what it links, PUBLIC/INTERFACE links apart from PRIVATE ones.
export function readTargets(srcDir) {
  const targets = new Map();
  const target = (name) => {
    if (!targets.has(name)) {
      targets.set(name, { name, library: false, sources: [], links: [], publicLinks: [] });
    }
    return targets.get(name);
  };
  const addSources = (entry, base, words) => {
    for (const word of words) {
      if (kTargetKinds.has(word) || kVisibilities.has(word)) continue;
      const file = word.replace('${CMAKE_CURRENT_SOURCE_DIR}', base)
        .replace('${PROJECT_SOURCE_DIR}/src', srcDir);
      if (file.includes('${')) continue;
      const relative = path.relative(srcDir, path.resolve(base, file));
      if (!relative.startsWith('..')) entry.sources.push(relative);
    }
  };
  const readFile = (file, base) => {
    for (const [name, args] of cmakeCommands(fs.readFileSync(file, 'utf8'))) {
      if (name === 'add_library' || name === 'add_executable') {
        const entry = target(args[0]);
        entry.library = name === 'add_library';
        addSources(entry, base, args.slice(1));
      } else if (name === 'target_sources') {
        addSources(target(args[0]), base, args.slice(1));
      } else if (name === 'target_link_libraries') {
        const entry = target(args[0]);
        let visibility = 'PUBLIC';
        for (const word of args.slice(1)) {
          if (kVisibilities.has(word)) {
            visibility = word;
          } else {
            entry.links.push(word);
            if (visibility !== 'PRIVATE') entry.publicLinks.push(word);
          }
        }
      } else if (name === 'add_subdirectory') {
        const dir = path.resolve(base, args[0]);
        readFile(path.join(dir, 'CMakeLists.txt'), dir);
      } else if (name === 'include') {
        const included = path.resolve(base, args[0]);
        if (args[0].endsWith('.cmake') && fs.existsSync(included)) readFile(included, base);
      }
    }
  };
  readFile(path.join(srcDir, 'CMakeLists.txt'), srcDir);
  return targets;
}

// The targets whose headers a target may include: itself, what it links, and what those pass on.
function linkClosure(targets, name) {
  const reached = new Set([name]);
  const passOn = (link) => {
    if (reached.has(link) || !targets.has(link)) return;
    reached.add(link);
    for (const next of targets.get(link).publicLinks) passOn(next);
  };
  for (const link of targets.get(name)?.links ?? []) passOn(link);
  return reached;
}

function sourceFiles(srcDir, dir = '') {
  const files = [];
  for (const entry of fs.readdirSync(path.join(srcDir, dir), { withFileTypes: true })) {
    const relative = path.join(dir, entry.name);
    if (entry.isDirectory()) files.push(...sourceFiles(srcDir, relative));
    else if (kSourceFile.test(entry.name)) files.push(relative);
  }
  return files.sort();
}

const folderOf = (file) => path.dirname(file) === '.' ? '(src)' : path.dirname(file);

// The folders that include each other in a ring: Tarjan's strongly connected components.
function cycles(graph) {
  const index = new Map();
  const low = new Map();
  const stack = [];
  const found = [];
  let next = 0;
  const visit = (folder) => {
    index.set(folder, next);
    low.set(folder, next++);
    stack.push(folder);
    for (const to of graph.get(folder)?.keys() ?? []) {
      if (!index.has(to)) {
        visit(to);
        low.set(folder, Math.min(low.get(folder), low.get(to)));
      } else if (stack.includes(to)) {
        low.set(folder, Math.min(low.get(folder), index.get(to)));
      }
    }
    if (low.get(folder) === index.get(folder)) {
      const ring = [];
      let member;
      do {
        member = stack.pop();
        ring.push(member);
      } while (member !== folder);
      if (ring.length > 1) found.push(ring.sort());
    }
  };
  for (const folder of [...graph.keys()].sort()) if (!index.has(folder)) visit(folder);
  return found;
}

// The folder graph of srcDir and what is wrong with it: { floors, faults }. Floor 0 includes no
// other folder; every other folder sits one above the highest folder it includes.
export function checkLayout(srcDir) {
  const targets = readTargets(srcDir);
  const faults = [];
  const files = sourceFiles(srcDir);

  const compiledBy = new Map();
  for (const entry of targets.values()) {
    for (const source of entry.sources) {
      if (!compiledBy.has(source)) compiledBy.set(source, new Set());
      compiledBy.get(source).add(entry);
    }
  }
  // Each folder belongs to one library; a folder of a program's own files, to that program.
  const owner = new Map();
  for (const folder of new Set(files.map(folderOf))) {
    const builders = [...targets.values()].filter((entry) =>
      entry.sources.some((source) => folderOf(source) === folder));
    const libraries = builders.filter((entry) => entry.library);
    const candidates = libraries.length ? libraries : builders;
    if (candidates.length === 1) {
      owner.set(folder, candidates[0].name);
    } else {
      const names = candidates.map((entry) => entry.name).sort().join(', ');
      faults.push(candidates.length
        ? `${folder}/ is built by ${names}: one target per folder`
        : `${folder}/ is built by no target`);
    }
  }

  const graph = new Map();
  for (const file of files) {
    const folder = folderOf(file);
    const builders = compiledBy.has(file) ? [...compiledBy.get(file)].map((entry) => entry.name)
      : owner.has(folder) ? [owner.get(folder)] : [];
    const text = fs.readFileSync(path.join(srcDir, file), 'utf8');
    for (const [, included] of text.matchAll(/^\s*#\s*include\s+"([^"]+)"/gm)) {
      if (!fs.existsSync(path.join(srcDir, included))) continue;  // a generated header
      const to = folderOf(included);
      if (to === folder) continue;
      if (!graph.has(folder)) graph.set(folder, new Map());
      if (!graph.get(folder).has(to)) graph.get(folder).set(to, `${file} includes ${included}`);
      const needed = owner.get(to);
      for (const builder of builders) {
        if (needed && !linkClosure(targets, builder).has(needed)) {
          faults.push(`${file} includes ${included}, but ${builder} does not link ${needed}`);
        }
      }
    }
  }

  for (const ring of cycles(graph)) {
    const arrows = [];
    for (const from of ring) {
      for (const [to, example] of graph.get(from)) if (ring.includes(to)) arrows.push(example);
    }
    faults.push(`${ring.join(', ')} include each other:\n    ${arrows.join('\n    ')}`);
  }

  const floors = new Map();
  const floorOf = (folder, seen = new Set()) => {
    if (floors.has(folder)) return floors.get(folder);
    if (seen.has(folder)) return 0;  // a ring, reported above
    seen.add(folder);
    let floor = 0;
    for (const to of graph.get(folder)?.keys() ?? []) floor = Math.max(floor, floorOf(to, seen) + 1);
    floors.set(folder, floor);
    return floor;
  };
  for (const folder of owner.keys()) floorOf(folder);
  return { floors, owner, faults };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const srcDir = path.resolve(process.argv[2] ?? 'src');
  const { floors, owner, faults } = checkLayout(srcDir);
  const byFloor = [];
  for (const [folder, floor] of floors) (byFloor[floor] ??= []).push(folder);
  byFloor.forEach((folders, floor) => {
    const named = folders.sort().map((folder) => `${folder} (${owner.get(folder) ?? '?'})`);
    console.log(`floor ${floor}: ${named.join(', ')}`);
  });
  for (const fault of faults) console.error(`fault: ${fault}`);
  process.exit(faults.length ? 1 : 0);
}
