#!/usr/bin/env python3
"""peers_test.py DUMPER BENCH WORKDIR

Writes W1 at N = 3 with pptx-bench-w1, then checks the package reader of the side-by-side
benchmark against it: the reader's dump is byte for byte pptx-bench-w1 --dump, and each change
in the table below (made to a copy of the package) is reported as a difference in exactly the
field or layout aspect it touches, with the exit status the benchmark relies on. Last, the floor
of pptx-bench-w1 --floor-of deflates exactly the entries a package holds deflated: a copy with
its media stored is measured with the media only checksummed.
"""

import json

import os
import subprocess
import sys
import zipfile

DUMPER, BENCH, WORK = sys.argv[1:4]
PAGES = 3
failures = []


def run(*args):
    result = subprocess.run([sys.executable, DUMPER, *args], capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def expect(name, condition, detail=''):
    if not condition:
        failures.append('%s: %s' % (name, detail))


def mutate(source, target, part, old, new):
    """Copies the package with the first occurrence of `old` in `part` replaced by `new`."""
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == part:
                text = data.decode('utf-8')
                if old not in text:
                    raise SystemExit('%s does not contain %r' % (part, old))
                data = text.replace(old, new, 1).encode('utf-8')
            out.writestr(info, data)


os.makedirs(WORK, exist_ok=True)
package = os.path.join(WORK, 'w1.pptx')
dump = os.path.join(WORK, 'w1.dump')
if os.path.exists(package):
    os.remove(package)
subprocess.run([BENCH, '--pages', str(PAGES), '--export-only', '--out', package], check=True, capture_output=True)
with open(dump, 'wb') as f:
    f.write(subprocess.run([BENCH, '--dump', '--pages', str(PAGES)], check=True, capture_output=True).stdout)

# The dump itself, byte for byte.
rc, out, err = run(package)
with open(dump, encoding='utf-8', newline='\n') as f:
    expected_dump = f.read()
expect('dump', rc == 0 and out == expected_dump, 'rc %d, %d of %d characters, %s' % (rc, len(out), len(expected_dump), err))

# The check of our package against itself.
rc, out, err = run(package, '--check', dump, '--reference', package)
expect('self check', rc == 0 and 'content\tidentical to W1' in out and 'layout\tidentical' in out, out + err)

SLIDE1, SLIDE2 = 'ppt/slides/slide1.xml', 'ppt/slides/slide2.xml'
# (name, part, old, new, extra arguments, exit status, text the report must contain)
CASES = [
    ('alignment', SLIDE1, 'algn="just"', 'algn="ctr"', [], 1, 'align in 4 lines'),
    ('alignment allowed', SLIDE1, 'algn="just"', 'algn="ctr"', ['--allow', 'align'], 0, 'align in 4 lines'),
    ('bold', SLIDE2, ' b="1"', '', [], 1, 'bold in 1 lines'),
    ('italic', SLIDE2, 'sz="900" b="1" i="1"', 'sz="900" b="1"', [], 1, 'italic in 1 lines'),
    ('size', SLIDE1, 'sz="1000"', 'sz="1050"', [], 1, "size in 1 lines (first: line 5, '10.5' where W1 has '10')"),
    ('font', SLIDE1, 'typeface="Calibri"', 'typeface="Cambria"', [], 1, 'font in 1 lines'),
    ('colour', SLIDE1, 'val="1F3864"', 'val="1F3865"', [], 1, 'colour in 1 lines'),
    ('text and escaping', SLIDE1, 'R&amp;D', 'R&amp;amp;D', [], 1, "text in 1 lines (first: line 5, 'first member values state book that recent R&amp;D"),
    ('cell text', SLIDE1, '<a:t>Item</a:t>', '<a:t>Items</a:t>', [], 1, 'text in 1 lines'),
    ('run count', SLIDE1, 'certain.</a:t></a:r>', 'certain.</a:t></a:r><a:r><a:t>x</a:t></a:r>', [], 1,
     'content\tdiffers: 1561 dump lines, W1 has 1560'),
    ('column width', SLIDE1, '<a:gridCol w="822960"/>', '<a:gridCol w="822961"/>', [], 0,
     'layout\ttable columns differs in 1 objects (first: page 0, table 0)'),
    ('cell border', SLIDE2, '<a:lnL w="12700"', '<a:lnL w="25400"', [], 0, 'table cell borders differs in 1 objects'),
    ('rule colour', SLIDE1, 'val="808080"', 'val="808081"', [], 0, 'rule line differs in 1 objects'),
    ('box inset', SLIDE2, 'lIns="0"', 'lIns="1"', [], 0, 'box body differs in 1 objects (first: page 1, box 0)'),
    ('picture position', SLIDE1, '<a:off x="5120640" y="6035040"/>', '<a:off x="5120640" y="6035041"/>', [], 0,
     'picture position differs in 1 objects'),
]
for name, part, old, new, extra, status, report in CASES:
    changed = os.path.join(WORK, 'changed.pptx')
    mutate(package, changed, part, old, new)
    rc, out, err = run(changed, '--check', dump, *extra, '--reference', package)
    expect(name, rc == status and report in out, 'exit %d (expected %d), report:\n%s%s' % (rc, status, out, err))
    if status == 0 and 'layout' in report:
        expect(name + ' (content)', 'content\tidentical to W1' in out, out)

# Not a package: a message and exit status 1, no traceback.
broken = os.path.join(WORK, 'broken.pptx')
with open(package, 'rb') as f, open(broken, 'wb') as g:
    g.write(f.read()[:1000])
rc, out, err = run(broken)
expect('truncated package', rc == 1 and err.startswith('pptx-w1-dump.py: ') and 'Traceback' not in err, err)

# The floor reads each entry's method back: with the media stored, only the other entries are
# deflated, and the media only checksummed.
def floor_of(path):
    result = subprocess.run([BENCH, '--floor-of', path], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append('floor of %s: exit %d, %s' % (path, result.returncode, result.stderr))
        return {}
    return json.loads(result.stdout)


# Two copies of our package that differ only in their entries' methods: every entry deflated,
# and the media stored.
deflated = os.path.join(WORK, 'all-deflated.pptx')
stored = os.path.join(WORK, 'stored-media.pptx')
with zipfile.ZipFile(package) as src:
    infos = src.infolist()
    for path, store_media in ((deflated, False), (stored, True)):
        with zipfile.ZipFile(path, 'w') as out:
            for info in infos:
                media = info.filename.startswith('ppt/media/')
                copy = zipfile.ZipInfo(info.filename, info.date_time)
                out.writestr(copy, src.read(info.filename),
                             compress_type=zipfile.ZIP_STORED if media and store_media else zipfile.ZIP_DEFLATED)
media = [i for i in infos if i.filename.startswith('ppt/media/')]
xml_bytes = sum(i.file_size for i in infos if i not in media)
all_bytes = sum(i.file_size for i in infos)
# W1's two images, each placed N times, share one media part each.
expect('media parts', len(media) == 2, str(len(media)))
both = floor_of(deflated)
expect('floor, all deflated', both.get('floor_deflated_entries') == len(infos) and both.get('floor_stored_entries') == 0
       and both.get('deflated_input_bytes') == all_bytes, str(both))
part = floor_of(stored)
expect('floor, media stored', part.get('floor_deflated_entries') == len(infos) - len(media)
       and part.get('floor_stored_entries') == len(media) and part.get('deflated_input_bytes') == xml_bytes
       and part.get('uncompressed_bytes') == all_bytes, str(part))
rc = subprocess.run([BENCH, '--floor-of', broken], capture_output=True, text=True)
expect('floor of a truncated package', rc.returncode == 1 and 'cannot open the package' in rc.stderr, rc.stderr)

for failure in failures:
    print('FAILED ' + failure)
print('%d failed' % len(failures) if failures else 'all cases passed')
sys.exit(1 if failures else 0)
