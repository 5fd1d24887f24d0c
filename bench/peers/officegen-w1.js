'use strict';
// W1 through officegen: node officegen-w1.js --pages N --out PATH [--images DIR]
//
// Positions and sizes are given as 'NNNemu' strings: officegen takes a plain number for some
// of them as a count of other units, and treats a zero as absent. officegen's own choices, that
// its interface cannot change, make its package differ from W1 in a few aspects (bench/README.md):
// a text box takes one alignment for all its paragraphs (the first paragraph's, left), and the
// table cells carry no borders of their own (the table style draws them). Each placement hands
// officegen its own copy of the image bytes, so its package holds 2N media parts (ours 2);
// officegen deflates every entry, the media too.

const fs = require('fs');
const officegen = require('officegen');
const w1 = require('./w1.js');

const emu = (value) => value + 'emu';

function generate(options) {
  const [png, jpeg] = w1.readImages(options.images);
  const { EMU } = w1;

  const pptx = officegen('pptx');
  pptx.setSlideSize(EMU.slideWidth / 12700, EMU.slideHeight / 12700, 'custom');

  const bodyProp = { lIns: emu(0), tIns: emu(0), rIns: emu(0), bIns: emu(0), anchor: 't', wrap: 'square', noAutofit: true };
  let slide = null;
  const sink = {
    beginPage() {
      slide = pptx.makeNewSlide();
    },
    box(b, paragraphs) {
      const runs = [];
      paragraphs.forEach((paragraph, q) => {
        paragraph.runs.forEach((run, r) => {
          runs.push({
            text: run.text,
            options: {
              font_face: run.style.font,
              font_size: run.style.sizePt,
              bold: run.style.bold,
              italic: run.style.italic,
              color: run.style.colour,
              breakLine: r === paragraph.runs.length - 1 && q < paragraphs.length - 1,
            },
          });
        });
      });
      const box = EMU.box(b);
      slide.addText(runs, { x: emu(box.x), y: emu(box.y), cx: emu(box.cx), cy: emu(box.cy), bodyProp });
    },
    table(rows) {
      const cells = rows.map((row) =>
        row.map((cell) => ({
          val: cell.text,
          opts: { font_face: 'Arial', font_size: 9, font_color: '000000', align: 'l', bold: cell.bold ? '1' : '0' },
        })),
      );
      slide.addTable(cells, {
        x: EMU.table.x,
        y: EMU.table.y,
        cx: EMU.table.cx,
        cy: EMU.table.cy,
        columnWidths: new Array(w1.TABLE_COLUMNS).fill(EMU.table.column),
        rowHeight: EMU.table.row,
      });
    },
    endPage() {
      slide.addImage(Buffer.from(png), { x: emu(EMU.pictureA.x), y: emu(EMU.pictureA.y), cx: emu(EMU.pictureA.cx), cy: emu(EMU.pictureA.cy) }, undefined, undefined, undefined, 'png');
      slide.addImage(Buffer.from(jpeg), { x: emu(EMU.pictureB.x), y: emu(EMU.pictureB.y), cx: emu(EMU.pictureB.cx), cy: emu(EMU.pictureB.cy) }, undefined, undefined, undefined, 'jpeg');
      for (const rule of EMU.rules()) {
        slide.addShape(pptx.shapes.LINE, {
          x: emu(rule.x1),
          y: emu(rule.y1),
          cx: emu(rule.x2 - rule.x1),
          cy: emu(rule.y2 - rule.y1),
          line: rule.colour,
          line_size: EMU.ruleWidth / 12700,
        });
      }
    },
  };

  const rng = new w1.Xorshift32();
  for (let p = 0; p < options.pages; ++p) w1.walkPage(p, rng, sink);
  return new Promise((resolve, reject) => {
    const out = fs.createWriteStream(options.out);
    out.on('error', reject);
    out.on('close', resolve);
    pptx.on('error', (error) => reject(error instanceof Error ? error : new Error(String(error))));
    pptx.generate(out);
  });
}

w1.main('officegen-w1.js', generate);
