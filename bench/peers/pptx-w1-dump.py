#!/usr/bin/env python3
"""Reads a W1 package written by any writer and prints its content in W1's canonical dump form.

    pptx-w1-dump.py PACKAGE                 canonical dump on stdout (bench/W1.md, section 8)
    pptx-w1-dump.py PACKAGE --layout        the layout lines instead (positions, box bodies,
                                            table grid, borders and margins, pictures, rules)
    pptx-w1-dump.py PACKAGE --check DUMP [--allow FIELD,...] [--reference REF]
                                            compares PACKAGE's dump with DUMP (the output of
                                            pptx-bench-w1 --dump) field by field, then, with
                                            REF, every layout aspect in which PACKAGE differs
                                            from the package REF. Exit status 1 when a field
                                            outside the --allow list differs.

The dump reads only what the slides say, the way a reader of the package sees it: slides in the
order of the presentation's slide list, and on each slide the shapes that hold text runs (the
text boxes, b = 0, 1, ... in document order), their paragraphs and runs, then the table's cells.
A property a run does not state is printed as '?', so that a writer that leaves it to
inheritance shows as different. The layout lines group the objects by kind (boxes, table,
pictures, rules), each kind in document order, so that two writers that stack the kinds in a
different z-order still compare.

Only the Python standard library is used: zipfile and ElementTree.
"""

import collections
import hashlib
import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

NS = {
    'a': 'http://schemas.openxmlformats.org/drawingml/2006/main',
    'p': 'http://schemas.openxmlformats.org/presentationml/2006/main',
    'r': 'http://schemas.openxmlformats.org/officeDocument/2006/relationships',
    'rel': 'http://schemas.openxmlformats.org/package/2006/relationships',
}
R_ID = '{%s}id' % NS['r']
R_EMBED = '{%s}embed' % NS['r']
ALIGNMENTS = {None: 'left', 'l': 'left', 'just': 'justify', 'ctr': 'center', 'r': 'right', 'dist': 'distributed'}
TRUE = ('1', 'true', 'on')


def q(tag):
    prefix, local = tag.split(':')
    return '{%s}%s' % (NS[prefix], local)


class Package:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path)
        self.names = set(self.zip.namelist())

    def xml(self, name):
        return ET.fromstring(self.zip.read(name))

    def rels(self, part):
        folder, base = posixpath.split(part)
        name = posixpath.join(folder, '_rels', base + '.rels')
        targets = {}
        if name in self.names:
            for rel in self.xml(name).findall('rel:Relationship', NS):
                target = rel.get('Target')
                if rel.get('TargetMode') != 'External':
                    target = posixpath.normpath(posixpath.join(folder, target)).lstrip('/')
                targets[rel.get('Id')] = target
        return targets

    def slides(self):
        presentation = 'ppt/presentation.xml'
        rels = self.rels(presentation)
        root = self.xml(presentation)
        return [rels[s.get(R_ID)] for s in root.findall('p:sldIdLst/p:sldId', NS)]

    def slide_size(self):
        size = self.xml('ppt/presentation.xml').find('p:sldSz', NS)
        return '%sx%s' % (size.get('cx'), size.get('cy')) if size is not None else '?'


def drawing_objects(tree):
    """The slide's drawing objects in document order, with groups opened."""
    for child in tree:
        if child.tag == q('p:grpSp'):
            yield from drawing_objects(child)
        elif child.tag in (q('p:sp'), q('p:cxnSp'), q('p:pic'), q('p:graphicFrame')):
            yield child


def runs_of(paragraph):
    return paragraph.findall('a:r', NS)


def run_text(run):
    return ''.join(t.text or '' for t in run.findall('a:t', NS))


def flag(element, name):
    if element is None or element.get(name) is None:
        return '0'
    return '1' if element.get(name).lower() in TRUE else '0'


def colour(element):
    if element is None:
        return '?'
    srgb = element.find('a:solidFill/a:srgbClr', NS)
    return srgb.get('val').upper() if srgb is not None else '?'


def size_pt(rpr):
    if rpr is None or rpr.get('sz') is None:
        return '?'
    hundredths = int(rpr.get('sz'))
    return str(hundredths // 100) if hundredths % 100 == 0 else '%g' % (hundredths / 100)


def font(rpr):
    latin = rpr.find('a:latin', NS) if rpr is not None else None
    return latin.get('typeface') if latin is not None else '?'


def alignment(paragraph):
    ppr = paragraph.find('a:pPr', NS)
    return ALIGNMENTS.get(ppr.get('algn') if ppr is not None else None, '?')


def text_body(shape):
    body = shape.find('p:txBody', NS)
    if body is None or body.find('a:p/a:r', NS) is None:
        return None
    return body


def table_of(frame):
    return frame.find('a:graphic/a:graphicData/a:tbl', NS)


def xfrm(element):
    off = element.find('a:off', NS) if element is not None else None
    ext = element.find('a:ext', NS) if element is not None else None
    if off is None or ext is None:
        return '?'
    return '%s,%s %sx%s' % (off.get('x'), off.get('y'), ext.get('cx'), ext.get('cy'))


def line(ln, unstated='unstated'):
    """An outline: none, or width, colour and dash. An a:ln that is absent or names no fill
    leaves the line to inheritance: `unstated` says what that comes to."""
    if ln is None or not any(ln.find(f, NS) is not None for f in ('a:noFill', 'a:solidFill', 'a:gradFill', 'a:pattFill')):
        return unstated
    if ln.find('a:noFill', NS) is not None:
        return 'none'
    dash = ln.find('a:prstDash', NS)
    return 'w=%s colour=%s dash=%s' % (ln.get('w', '?'), colour(ln), dash.get('val') if dash is not None else 'solid')


def fill(sppr):
    if sppr.find('a:noFill', NS) is not None:
        return 'none'
    if sppr.find('a:solidFill', NS) is not None:
        return 'solid ' + colour(sppr)
    return 'absent'


def body_properties(body):
    pr = body.find('a:bodyPr', NS)
    insets = ','.join(pr.get(k, d) for k, d in (('lIns', '91440'), ('tIns', '45720'), ('rIns', '91440'), ('bIns', '45720')))
    autofit = 'none'
    for tag, name in (('a:normAutofit', 'normal'), ('a:spAutoFit', 'shape')):
        if pr.find(tag, NS) is not None:
            autofit = name
    return 'insets=%s anchor=%s wrap=%s autofit=%s' % (
        insets, pr.get('anchor', 't'), pr.get('wrap', 'square'), autofit)


def canonical(package):
    """The canonical dump as a list of lines (without line ends)."""
    out = []
    for p, slide in enumerate(package.slides()):
        tree = package.xml(slide).find('p:cSld/p:spTree', NS)
        b = 0
        cells = []
        for shape in drawing_objects(tree):
            if shape.tag == q('p:sp'):
                body = text_body(shape)
                if body is None:
                    continue
                for qi, paragraph in enumerate(body.findall('a:p', NS)):
                    align = alignment(paragraph)
                    for r, run in enumerate(runs_of(paragraph)):
                        rpr = run.find('a:rPr', NS)
                        out.append('\t'.join([str(p), str(b), str(qi), str(r), align, font(rpr), size_pt(rpr),
                                              flag(rpr, 'b'), flag(rpr, 'i'), colour(rpr), run_text(run)]))
                b += 1
            elif shape.tag == q('p:graphicFrame') and table_of(shape) is not None:
                for row, tr in enumerate(table_of(shape).findall('a:tr', NS)):
                    for col, tc in enumerate(tr.findall('a:tc', NS)):
                        runs = tc.findall('a:txBody/a:p/a:r', NS)
                        bold = flag(runs[0].find('a:rPr', NS), 'b') if runs else '0'
                        cells.append('\t'.join([str(p), 'T', str(row), str(col), bold,
                                                ''.join(run_text(r) for r in runs)]))
        out.extend(cells)
    return out


def summary(values):
    """One value when all agree, else each distinct value with its count."""
    counts = collections.Counter(values)
    if len(counts) == 1:
        return 'all ' + next(iter(counts))
    return '; '.join('%d x %s' % (n, v) for v, n in sorted(counts.items()))


def layout(package):
    """Layout lines: (page, object, aspect, value)."""
    out = [(0, 'presentation', 'slide size', package.slide_size())]
    for p, slide in enumerate(package.slides()):
        tree = package.xml(slide).find('p:cSld/p:spTree', NS)
        rels = package.rels(slide)
        kinds = collections.defaultdict(list)
        for shape in drawing_objects(tree):
            if shape.tag == q('p:sp') and text_body(shape) is not None:
                kinds['box'].append(shape)
            elif shape.tag == q('p:graphicFrame') and table_of(shape) is not None:
                kinds['table'].append(shape)
            elif shape.tag == q('p:pic'):
                kinds['picture'].append(shape)
            elif shape.tag in (q('p:sp'), q('p:cxnSp')):
                geometry = shape.find('p:spPr/a:prstGeom', NS)
                kinds['rule' if geometry is not None and geometry.get('prst') == 'line' else 'shape'].append(shape)
        for kind in ('box', 'table', 'picture', 'rule', 'shape'):
            out.append((p, kind, 'count', str(len(kinds[kind]))))
        for i, shape in enumerate(kinds['box']):
            name = 'box %d' % i
            sppr = shape.find('p:spPr', NS)
            out.append((p, name, 'position', xfrm(sppr.find('a:xfrm', NS))))
            out.append((p, name, 'fill', fill(sppr)))
            # Without a shape style nothing is inherited: an unstated outline is none.
            styled = shape.find('p:style', NS) is not None
            out.append((p, name, 'outline', line(sppr.find('a:ln', NS), 'unstated' if styled else 'none')))
            out.append((p, name, 'body', body_properties(shape.find('p:txBody', NS))))
            paragraphs = shape.findall('p:txBody/a:p', NS)
            out.append((p, name, 'paragraphs', str(len(paragraphs))))
        for i, frame in enumerate(kinds['table']):
            name = 'table %d' % i
            tbl = table_of(frame)
            out.append((p, name, 'position', xfrm(frame.find('p:xfrm', NS))))
            out.append((p, name, 'columns', ' '.join(c.get('w') for c in tbl.findall('a:tblGrid/a:gridCol', NS))))
            out.append((p, name, 'rows', ' '.join(r.get('h') for r in tbl.findall('a:tr', NS))))
            borders, margins, texts = [], [], []
            for tc in tbl.findall('a:tr/a:tc', NS):
                pr = tc.find('a:tcPr', NS)
                for edge in ('lnL', 'lnR', 'lnT', 'lnB'):
                    borders.append(line(pr.find('a:' + edge, NS) if pr is not None else None))
                margins.append(','.join((pr.get(k) if pr is not None else None) or d
                                        for k, d in (('marL', '91440'), ('marR', '91440'), ('marT', '45720'), ('marB', '45720'))))
                for paragraph in tc.findall('a:txBody/a:p', NS):
                    for run in runs_of(paragraph):
                        rpr = run.find('a:rPr', NS)
                        texts.append('align=%s font=%s size=%s colour=%s italic=%s' % (
                            alignment(paragraph), font(rpr), size_pt(rpr), colour(rpr), flag(rpr, 'i')))
            out.append((p, name, 'cell borders', summary(borders)))
            out.append((p, name, 'cell margins', summary(margins)))
            out.append((p, name, 'cell runs', summary(texts)))
        for i, pic in enumerate(kinds['picture']):
            name = 'picture %d' % i
            out.append((p, name, 'position', xfrm(pic.find('p:spPr/a:xfrm', NS))))
            blip = pic.find('p:blipFill/a:blip', NS)
            media = rels.get(blip.get(R_EMBED)) if blip is not None else None
            if media in package.names:
                data = package.zip.read(media)
                out.append((p, name, 'image', 'sha256=%s bytes=%d' % (hashlib.sha256(data).hexdigest()[:16], len(data))))
            else:
                out.append((p, name, 'image', 'missing'))
            out.append((p, name, 'cropping', 'yes' if pic.find('p:blipFill/a:srcRect', NS) is not None else 'none'))
        for i, shape in enumerate(kinds['rule']):
            name = 'rule %d' % i
            out.append((p, name, 'position', xfrm(shape.find('p:spPr/a:xfrm', NS))))
            out.append((p, name, 'line', line(shape.find('p:spPr/a:ln', NS))))
    # Media parts: one a placement, or one a distinct image where a writer shares them.
    media = sorted(n for n in package.names if n.startswith('ppt/media/') and not n.endswith('/'))
    out.append((0, 'package', 'media parts', str(len(media))))
    return out


RUN_FIELDS = ['p', 'b', 'q', 'r', 'align', 'font', 'size', 'bold', 'italic', 'colour', 'text']
CELL_FIELDS = ['p', 'T', 'row', 'col', 'bold', 'text']


def check_content(lines, expected, allowed):
    """Compares the dump with W1's; prints the verdict. True when every difference is in an
    allowed field."""
    digest = hashlib.sha256(''.join(line + '\n' for line in lines).encode('utf-8')).hexdigest()
    if len(lines) != len(expected):
        print('content\tdiffers: %d dump lines, W1 has %d (sha256 %s)' % (len(lines), len(expected), digest))
        return False
    fields = collections.Counter()
    first = {}  # field: (line number, value here, value in W1)
    differing = 0
    for number, (got, want) in enumerate(zip(lines, expected)):
        if got == want:
            continue
        differing += 1
        a, b = got.split('\t'), want.split('\t')
        names = CELL_FIELDS if len(b) > 1 and b[1] == 'T' else RUN_FIELDS
        if len(a) != len(b):
            fields['structure'] += 1
            first.setdefault('structure', (number, got, want))
            continue
        for name, x, y in zip(names, a, b):
            if x != y:
                fields[name] += 1
                first.setdefault(name, (number, x, y))
    if not differing:
        print('content\tidentical to W1 (dump sha256 %s)' % digest)
        return True
    detail = ', '.join('%s in %d lines (first: line %d, %r where W1 has %r)' % (
        (name, count, first[name][0] + 1) + first[name][1:]) for name, count in fields.items())
    print('content\tdiffers in %d of %d lines (dump sha256 %s): %s; every other field is identical' % (
        differing, len(lines), digest, detail))
    return set(fields) <= set(allowed)


def check_layout(package, reference):
    """Prints every layout aspect in which the package differs from the reference package."""
    mine = {(p, o, a): v for p, o, a, v in layout(reference)}
    other = {(p, o, a): v for p, o, a, v in layout(package)}
    differences = collections.OrderedDict()
    for key in list(mine) + [k for k in other if k not in mine]:
        a, b = mine.get(key, 'absent'), other.get(key, 'absent')
        if a != b:
            entry = differences.setdefault((key[1].split(' ')[0], key[2]), [0, key, a, b])
            entry[0] += 1
    if not differences:
        print('layout\tidentical to the reference package')
    for (kind, aspect), (count, key, a, b) in differences.items():
        print('layout\t%s %s differs in %d objects (first: page %d, %s): reference %s; this package %s' % (
            kind, aspect, count, key[0], key[1], a, b))


def main(argv):
    args = argv[1:]
    if len(args) == 1:
        out = sys.stdout
        for line in canonical(Package(args[0])):
            out.write(line + '\n')
        return 0
    if len(args) == 2 and args[1] == '--layout':
        for p, o, a, v in layout(Package(args[0])):
            sys.stdout.write('%d\t%s\t%s\t%s\n' % (p, o, a, v))
        return 0
    if len(args) >= 3 and args[1] == '--check':
        package = Package(args[0])
        with open(args[2], encoding='utf-8', newline='\n') as f:
            expected = f.read().split('\n')
        if expected and expected[-1] == '':
            expected.pop()
        reference, allowed = None, []
        rest = args[3:]
        while rest:
            if rest[0] == '--reference' and len(rest) > 1:
                reference = Package(rest[1])
            elif rest[0] == '--allow' and len(rest) > 1:
                allowed = rest[1].split(',')
            else:
                sys.stderr.write(__doc__)
                return 2
            rest = rest[2:]
        ok = check_content(canonical(package), expected, allowed)
        if reference is not None:
            check_layout(package, reference)
        return 0 if ok else 1
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv))
    except (OSError, zipfile.BadZipFile, ET.ParseError, KeyError) as error:
        sys.stderr.write('pptx-w1-dump.py: %s: %s\n' % (type(error).__name__, error))
        sys.exit(1)
