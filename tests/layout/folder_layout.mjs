// The folders of a source tree, drawn from its #include lines and its CMake files: which library
// builds each folder, which folders each folder includes, and the floors they make. A folder may
// include only folders below it (no cycle), and only folders whose library its own target links.
// Each folder is one name three times: the C++ namespace of its files is its path
// (src/line/cable/ is riverlink::line::cable) and its library is named after it
// (riverlink_line_cable); a folder of a program's own files is that program (riverlink-modem).
//
//   node folder_layout.mjs SRC_DIR [README]   prints the picture of the floors, exits 1 on any
//                                             fault, or when README's picture is not this one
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

// What a folder is called in C++ and in CMake, for a project's name.
const namespaceOf = (project, folder) => [project, ...folder.split('/')].join('::');
const libraryOf = (project, folder) => [project, ...folder.split('/')].join('_');
const programNames = (project, folder) =>
  folder === project ? [project] : [`${project}-${folder}`, libraryOf(project, folder)];

// The namespaces a file opens at its outermost level, with their lines.
function outerNamespaces(text) {
  const found = [];
  let depth = 0;
  const lines = text.split('\n');
  lines.forEach((line, index) => {
    const code = line.replace(/\/\/.*$/, '').replace(/"(?:\\.|[^"\\])*"|'(?:\\.|[^'\\])*'/g, '""');
    const opened = /^\s*namespace\s+([A-Za-z_][\w:]*)\s*\{/.exec(code);
    if (opened && depth === 0) found.push({ name: opened[1], line: index + 1 });
    for (const c of code) {
      if (c === '{') depth++;
      else if (c === '}') depth = Math.max(0, depth - 1);
    }
  });
  return found;
}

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
export function checkLayout(srcDir, { project = 'riverlink' } = {}) {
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

  // One name three times: folder, namespace, library.
  for (const [folder, name] of owner) {
    const entry = targets.get(name);
    const wanted = entry?.library ? [libraryOf(project, folder)] : programNames(project, folder);
    if (!wanted.includes(name)) {
      faults.push(`${folder}/ is built by ${name}: its ${entry?.library ? 'library' : 'program'} is named ${wanted.join(' or ')}`);
    }
  }
  for (const file of files) {
    const folder = folderOf(file);
    const wanted = namespaceOf(project, folder);
    const text = fs.readFileSync(path.join(srcDir, file), 'utf8');
    for (const { name, line } of outerNamespaces(text)) {
      if (name !== wanted && (name === project || name.startsWith(`${project}::`))) {
        faults.push(`${file}:${line} opens namespace ${name}: the files of ${folder}/ are ${wanted}`);
      }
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

// The folders beside srcDir in its project: all but hidden ones (.ci/ excepted), and the build
// folders and packages the project's .gitignore names.
export function projectFolders(root) {
  const ignored = fs.existsSync(path.join(root, '.gitignore'))
    ? fs.readFileSync(path.join(root, '.gitignore'), 'utf8').split('\n')
      .map((line) => line.trim()).filter((line) => line && !line.startsWith('#'))
      .map((line) => new RegExp(`^${line.replace(/^\/|\/$/g, '').replace(/[.+^${}()|[\]\\]/g, '\\$&')
        .replace(/\*/g, '.*')}$`))
    : [];
  return fs.readdirSync(root, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name)
    .filter((name) => (!name.startsWith('.') || name === '.ci') && !ignored.some((re) => re.test(name)))
    .sort();
}

// Words laid out in rows of at most `width` characters after a heading of `indent` characters.
function wrapped(heading, words, indent, width) {
  const rows = [];
  let row = heading.padEnd(indent);
  for (const word of words) {
    if (row.trim().length > heading.length && row.length + word.length > width) {
      rows.push(row.trimEnd());
      row = ' '.repeat(indent);
    }
    row += `${word}  `;
  }
  rows.push(row.trimEnd());
  return rows;
}

// The picture of a tree: its floors from the top down, then the folders beside src/.
export function layoutPicture(srcDir, floors) {
  const byFloor = [];
  for (const [folder, floor] of floors) (byFloor[floor] ??= []).push(`${folder}/`);
  const rows = [];
  for (let floor = byFloor.length - 1; floor >= 0; floor--) {
    rows.push(...wrapped(`floor ${floor}`, (byFloor[floor] ?? []).sort(), 10, 98));
  }
  const beside = projectFolders(path.dirname(srcDir)).filter((name) => name !== path.basename(srcDir));
  rows.push(...wrapped('beside', beside.map((name) => `${name}/`), 10, 98));
  return rows.join('\n');
}

// The picture in a README: the fenced block after the line that names this program.
export function readmePicture(readme) {
  const text = fs.readFileSync(readme, 'utf8');
  const block = /<!-- the picture folder_layout\.mjs prints -->\n```[^\n]*\n([\s\S]*?)\n```/.exec(text);
  return block ? block[1] : null;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const srcDir = path.resolve(process.argv[2] ?? 'src');
  const { floors, faults } = checkLayout(srcDir);
  const picture = layoutPicture(srcDir, floors);
  console.log(picture);
  if (process.argv[3]) {
    const shown = readmePicture(process.argv[3]);
    if (shown === null) faults.push(`${process.argv[3]} has no picture of the folders`);
    else if (shown !== picture) faults.push(`${process.argv[3]}'s picture of the folders is not the one above`);
  }
  for (const fault of faults) console.error(`fault: ${fault}`);
  process.exit(faults.length ? 1 : 0);
}
