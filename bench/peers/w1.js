'use strict';
// The content of the workload W1 (bench/W1.md) for the JavaScript generators: the word list,
// the xorshift32 stream, the run styles and the page walk, with every position in EMU. A
// generator gives walkPage() a sink; the sink decides what to do with each item, exactly as the
// sinks of bench/w1_workload.h do. Also the command line shared by the generators and the check
// of the two images.

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

// x >> 24 of a draw indexes the words. Entries 37, 102, 160 and 224 exercise XML escaping and
// multi-byte UTF-8.
const WORDS = [
  "the", "of", "and", "to", "in", "is", "was", "for", "on", "that", "with", "as", "by", "at", "from", "this",
  "be", "are", "or", "an", "it", "which", "were", "has", "had", "not", "have", "but", "all", "their", "been",
  "its", "one", "two", "three", "new", "more", "R&D", "other", "first", "also", "after", "some", "time",
  "into", "only", "over", "such", "most", "year", "years", "between", "under", "during", "these", "many",
  "used", "would", "they", "may", "about", "than", "through", "system", "report", "page", "section", "table",
  "figure", "value", "values", "data", "results", "method", "process", "market", "company", "service",
  "total", "number", "water", "power", "energy", "public", "local", "national", "general", "annual",
  "financial", "capital", "income", "growth", "increase", "change", "rate", "level", "policy", "program",
  "project", "research", "analysis", "review", "caf\u00e9", "management", "committee", "council", "board",
  "office", "department", "member", "members", "staff", "city", "county", "state", "region", "district",
  "area", "land", "road", "river", "building", "school", "hospital", "church", "station", "bridge",
  "harbour", "history", "century", "period", "early", "late", "modern", "ancient", "original", "former",
  "current", "future", "recent", "previous", "following", "final", "initial", "small", "large", "major",
  "minor", "high", "low", "long", "short", "great", "good", "important", "similar", "different", "several",
  "various", "certain", "na\u00efve", "regional", "average", "fiscal", "weekly", "monthly", "daily",
  "quarterly", "revenue", "expense", "budget", "account", "balance", "credit", "interest", "payment",
  "customer", "supplier", "contract", "agreement", "product", "quality", "design", "production", "delivery",
  "order", "price", "cost", "sales", "share", "stock", "trade", "science", "technology", "engineering",
  "medicine", "health", "education", "training", "student", "teacher", "course", "degree", "study", "paper",
  "journal", "book", "chapter", "street", "house", "family", "children", "people", "person", "group",
  "community", "population", "village", "town", "country", "world", "nation", "government", "law",
  "\u201cdraft\u201d", "court", "case", "decision", "rule", "appeal", "right", "rights", "freedom",
  "election", "vote", "party", "leader", "minister", "president", "director", "morning", "evening", "winter",
  "summer", "spring", "autumn", "north", "south", "east", "west", "central", "western", "eastern",
  "northern", "southern", "island"
];

const FONTS = ['Arial', 'Times New Roman', 'Calibri', 'Courier New'];
const SIZES_PT = [9, 10, 11, 12, 14];
const COLOURS = ['000000', '1F3864', 'C00000', '385723', '7030A0', '404040'];
const HEADER = ['Item', 'Count', 'Share', 'Region', 'Notes'];
// Paragraph q of a box: left, justify, centre.
const ALIGNMENTS = ['left', 'justify', 'center'];

const BOXES_PER_PAGE = 40;
const BOX_COLUMNS = 4;
const PARAGRAPHS_PER_BOX = 3;
const RUNS_PER_PARAGRAPH = 4;
const WORDS_PER_RUN = 12;
const TABLE_COLUMNS = 5;
const TABLE_ROWS = 8; // row 0 is the header

// Geometry in EMU (914400 a inch, 12700 a point).
const EMU = {
  slideWidth: 7772400,
  slideHeight: 10058400,
  box: (b) => ({
    x: 457200 + (b % BOX_COLUMNS) * 1714500,
    y: 457200 + Math.floor(b / BOX_COLUMNS) * 548640,
    cx: 1645920,
    cy: 502920,
  }),
  table: { x: 457200, y: 6035040, cx: 4114800, cy: 2194560, column: 822960, row: 274320, border: 12700 },
  pictureA: { x: 5120640, y: 6035040, cx: 1828800, cy: 1371600 },
  pictureB: { x: 5120640, y: 7543800, cx: 1828800, cy: 1371600 },
  ruleWidth: 9525,
  // Rule k = 1 ... 9 is horizontal between the box rows; rule 10 is vertical.
  rules: () => {
    const rules = [];
    for (let k = 1; k <= 9; ++k) {
      const y = 457200 + k * 548640 - 22860;
      rules.push({ x1: 457200, y1: y, x2: 7315200, y2: y, colour: '808080' });
    }
    rules.push({ x1: 4846320, y1: 6035040, x2: 4846320, y2: 8915400, colour: '000000' });
    return rules;
  },
};

// Marsaglia's xorshift32 on uint32; one stream runs through the whole document.
class Xorshift32 {
  constructor() {
    this.x = 2463534242;
  }
  next() {
    let x = this.x;
    x = (x ^ (x << 13)) >>> 0;
    x = (x ^ (x >>> 17)) >>> 0;
    x = (x ^ (x << 5)) >>> 0;
    this.x = x;
    return x;
  }
}

function styleOf(b, q, r) {
  return {
    font: FONTS[(b + r) % 4],
    sizePt: SIZES_PT[(b + q) % 5],
    bold: (b + q + r) % 3 === 0,
    italic: (b + 2 * q + r) % 4 === 3,
    colour: COLOURS[(b * 3 + q * 2 + r) % 6],
  };
}

// Run r of a paragraph: 12 words joined by spaces, then ' ' (r < 3) or '.' (r = 3).
function runText(rng, r) {
  let text = WORDS[rng.next() >>> 24];
  for (let w = 1; w < WORDS_PER_RUN; ++w) text += ' ' + WORDS[rng.next() >>> 24];
  return text + (r < RUNS_PER_PARAGRAPH - 1 ? ' ' : '.');
}

// A body cell: WORDS[x >> 24] + ' ' + I + '.' + FF, v = ((x >> 8) & 0xFFFF) mod 10000.
function bodyCellText(x) {
  const v = ((x >>> 8) & 0xffff) % 10000;
  const fraction = v % 100;
  return WORDS[x >>> 24] + ' ' + Math.floor(v / 100) + '.' + (fraction < 10 ? '0' : '') + fraction;
}

// Walks page p in emission order, drawing from rng in the workload's order. The sink receives
//   beginPage(p)
//   box(b, paragraphs) for b = 0 ... 39, where paragraphs[q] = { align, runs: [{ text, style }] }
//   table(rows), where rows[row][col] = { text, bold }
//   endPage(p)   (pictures and rule lines are the sink's: they carry no drawn text)
function walkPage(p, rng, sink) {
  sink.beginPage(p);
  for (let b = 0; b < BOXES_PER_PAGE; ++b) {
    const paragraphs = [];
    for (let q = 0; q < PARAGRAPHS_PER_BOX; ++q) {
      const runs = [];
      for (let r = 0; r < RUNS_PER_PARAGRAPH; ++r) runs.push({ text: runText(rng, r), style: styleOf(b, q, r) });
      paragraphs.push({ align: ALIGNMENTS[q], runs });
    }
    sink.box(b, paragraphs);
  }
  const rows = [HEADER.map((text) => ({ text, bold: true }))];
  for (let row = 1; row < TABLE_ROWS; ++row) {
    const cells = [];
    for (let col = 0; col < TABLE_COLUMNS; ++col) cells.push({ text: bodyCellText(rng.next()), bold: false });
    rows.push(cells);
  }
  sink.table(rows);
  sink.endPage(p);
}

// picA.png and picB.jpg, checked against the workload's sizes and SHA-256.
const IMAGES = [
  ['picA.png', 82181, '7377ab7dc0ebb250fe7840e6a50309fe21f9b75e41a007fcf96343c0134d038e'],
  ['picB.jpg', 109400, '95b59addc51b541de96edc5ab060d859ecf668bcc9f9ebe4c738a6e0ba86eed1'],
];

function readImages(dir) {
  return IMAGES.map(([name, size, sha256]) => {
    const bytes = fs.readFileSync(path.join(dir, name));
    const digest = crypto.createHash('sha256').update(bytes).digest('hex');
    if (bytes.length !== size || digest !== sha256) throw new Error(name + " is not the workload's image");
    return bytes;
  });
}

// --pages N --out PATH [--images DIR]
function parseArgs(argv, program) {
  const options = { pages: 200, out: null, images: path.join(__dirname, '..') };
  const usage = () => {
    process.stderr.write('usage: node ' + program + ' --pages N --out PATH [--images DIR]\n');
    process.exit(2);
  };
  for (let i = 0; i < argv.length; ++i) {
    const value = () => (i + 1 < argv.length ? argv[++i] : usage());
    if (argv[i] === '--pages') {
      const text = value();
      if (!/^[1-9][0-9]{0,6}$/.test(text)) usage();
      options.pages = Number(text);
    } else if (argv[i] === '--out') {
      options.out = value();
    } else if (argv[i] === '--images') {
      options.images = value();
    } else {
      usage();
    }
  }
  if (!options.out) usage();
  return options;
}

// Runs a generator and turns any failure into a message and exit status 1.
function main(program, generate) {
  const options = parseArgs(process.argv.slice(2), program);
  Promise.resolve()
    .then(() => generate(options))
    .catch((error) => {
      process.stderr.write(program + ': ' + (error && error.stack ? error.stack : String(error)) + '\n');
      process.exit(1);
    });
}

module.exports = {
  WORDS,
  FONTS,
  SIZES_PT,
  COLOURS,
  HEADER,
  ALIGNMENTS,
  TABLE_COLUMNS,
  TABLE_ROWS,
  EMU,
  Xorshift32,
  styleOf,
  walkPage,
  readImages,
  main,
};
