'use strict';
// W1 through pptxgenjs: node pptxgenjs-w1.js --pages N --out PATH [--images DIR]
//
// Every position and size is given in EMU (pptxgenjs takes numbers of 100 and more as EMU), the
// images as one base64 string each, encoded once and placed twice a page (each placement is its
// own media part). The package is written with compression on, so that its XML is deflated as
// ours is; pptxgenjs deflates the media as well.

const fs = require('fs');
const PptxGenJS = require('pptxgenjs');
const w1 = require('./w1.js');

function generate(options) {
  const [pngBytes, jpegBytes] = w1.readImages(options.images);
  const png = 'image/png;base64,' + pngBytes.toString('base64');
  const jpeg = 'image/jpeg;base64,' + jpegBytes.toString('base64');
  const { EMU } = w1;
  const inch = (emu) => emu / 914400;

  const pptx = new PptxGenJS();
  pptx.defineLayout({ name: 'W1', width: inch(EMU.slideWidth), height: inch(EMU.slideHeight) });
  pptx.layout = 'W1';

  const border = { type: 'solid', pt: EMU.table.border / 12700, color: '000000' };
  let slide = null;
  const sink = {
    beginPage() {
      slide = pptx.addSlide();
    },
    box(b, paragraphs) {
      const runs = [];
      for (const paragraph of paragraphs) {
        paragraph.runs.forEach((run, r) => {
          runs.push({
            text: run.text,
            options: {
              align: paragraph.align,
              fontFace: run.style.font,
              fontSize: run.style.sizePt,
              bold: run.style.bold,
              italic: run.style.italic,
              color: run.style.colour,
              breakLine: r === paragraph.runs.length - 1,
            },
          });
        });
      }
      const box = EMU.box(b);
      slide.addText(runs, { x: box.x, y: box.y, w: box.cx, h: box.cy, margin: 0, valign: 'top', wrap: true, fit: 'none' });
    },
    table(rows) {
      const cells = rows.map((row) => row.map((cell) => ({ text: cell.text, options: { bold: cell.bold } })));
      slide.addTable(cells, {
        x: EMU.table.x,
        y: EMU.table.y,
        w: EMU.table.cx,
        h: EMU.table.cy,
        colW: new Array(w1.TABLE_COLUMNS).fill(inch(EMU.table.column)),
        rowH: new Array(w1.TABLE_ROWS).fill(inch(EMU.table.row)),
        fontFace: 'Arial',
        fontSize: 9,
        color: '000000',
        align: 'left',
        border: [border, border, border, border],
        autoPage: false,
      });
    },
    endPage() {
      for (const [picture, data] of [
        [EMU.pictureA, png],
        [EMU.pictureB, jpeg],
      ]) {
        slide.addImage({ data, x: picture.x, y: picture.y, w: picture.cx, h: picture.cy });
      }
      for (const rule of EMU.rules()) {
        slide.addShape(pptx.ShapeType.line, {
          x: rule.x1,
          y: rule.y1,
          w: rule.x2 - rule.x1,
          h: rule.y2 - rule.y1,
          line: { color: rule.colour, width: EMU.ruleWidth / 12700 },
        });
      }
    },
  };

  const rng = new w1.Xorshift32();
  for (let p = 0; p < options.pages; ++p) w1.walkPage(p, rng, sink);
  // stream() is the export that honours compression (write() and writeFile() with an output type
  // in Node ignore it in this version).
  return pptx.stream({ compression: true }).then((buffer) => {
    fs.writeFileSync(options.out, buffer);
  });
}

w1.main('pptxgenjs-w1.js', generate);
