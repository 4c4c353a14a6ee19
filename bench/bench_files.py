"""File trees and measurements for bench/run.sh (runs on the Linux side).

    bench_files.py source TREE          ~10,000 source-like files and 25 blobs, ~150 MB
    bench_files.py many TREE COUNT      COUNT small text files (100 to 3,000 bytes)
    bench_files.py new TREE COUNT SIZE  COUNT files of SIZE random bytes
    bench_files.py fill OBJECTS COUNT   COUNT empty files named like stored objects,
                                        spread over the 256 two-digit folders
    bench_files.py unfill OBJECTS TREE  removes from OBJECTS the objects of TREE's files
    bench_files.py tree TREE COUNT      COUNT small text files, 100 to a folder
    bench_files.py wide FOLDER COUNT    COUNT tiny text files in one folder
    bench_files.py history SNAPSHOTS N  N copies of the one snapshot in SNAPSHOTS under ids an
                                        hour apart before it, each with its own "snapshotId"
    bench_files.py measure OUT ERR CMD... runs CMD, prints "seconds=S maxrss_mb=M rc=R"

Every tree is generated from a fixed seed, so two runs see the same files.
"""
import hashlib
import os
import random
import resource
import subprocess
import sys
import time


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def words(rng):
    return [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz_') for _ in range(rng.randint(2, 10)))
            for _ in range(3000)]


def text(rng, vocabulary, size):
    out, n = [], 0
    while n < size:
        line = '    ' * rng.randint(0, 3) + ' '.join(rng.choice(vocabulary) for _ in range(rng.randint(3, 12))) + ';\n'
        out.append(line)
        n += len(line)
    return ''.join(out).encode()


def source_tree(root):
    rng = random.Random(20250101)
    vocabulary = words(rng)
    files = total = 0
    for a in range(40):
        for b in range(10):
            folder = os.path.join(root, f'module{a:02d}', f'part{b}')
            if b % 3 == 2:
                folder = os.path.join(folder, 'detail')
            for c in range(25):
                data = text(rng, vocabulary, int(rng.lognormvariate(8.3, 0.9)))
                write(os.path.join(folder, f'file{c:02d}.{rng.choice(["cpp", "h", "txt", "md"])}'), data)
                files += 1
                total += len(data)
    i = 0
    while total < 150_000_000:
        size = rng.randint(1_000_000, 6_000_000)
        write(os.path.join(root, 'assets', f'blob{i:03d}.bin'), rng.randbytes(size))
        files += 1
        total += size
        i += 1
    print(f'tree: {files} files, {total / 1e6:.1f} MB', file=sys.stderr)


def many_tree(root, count):
    rng = random.Random(20250202)
    vocabulary = words(rng)
    for n in range(count):
        folder = os.path.join(root, f'pkg{n // 10000:02d}', f'dir{(n // 100) % 100:02d}')
        write(os.path.join(folder, f'item{n % 100:02d}.txt'), text(rng, vocabulary, rng.randint(100, 3000)))


def new_tree(root, count, size):
    rng = random.Random(20250303)
    for n in range(count):
        write(os.path.join(root, f'batch{n // 300:02d}', f'data{n:04d}.bin'), rng.randbytes(size))


def fill_store(objects, count):
    for hh in range(256):
        os.makedirs(os.path.join(objects, f'{hh:02x}'), exist_ok=True)
    n = made = 0
    while made < count:
        hex_name = hashlib.sha256(b'filler %d' % n).hexdigest()
        n += 1
        fd = os.open(os.path.join(objects, hex_name[:2], hex_name), os.O_CREAT | os.O_WRONLY, 0o644)
        os.close(fd)
        made += 1


def unfill_store(objects, tree):
    for folder, _, names in os.walk(tree):
        for name in names:
            with open(os.path.join(folder, name), 'rb') as f:
                hex_name = hashlib.sha256(f.read()).hexdigest()
            try:
                os.remove(os.path.join(objects, hex_name[:2], hex_name))
            except FileNotFoundError:
                pass


def small_tree(root, count):
    rng = random.Random(20250404)
    vocabulary = words(rng)
    for n in range(count):
        write(os.path.join(root, f'dir{n // 100:03d}', f'file{n % 100:02d}.txt'),
              text(rng, vocabulary, rng.randint(100, 2000)))


def wide_folder(folder, count):
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        with open(os.path.join(folder, f'item{n:06d}.txt'), 'wb') as f:
            f.write(b'item %d\n' % n)


def history(snapshots, count):
    import datetime
    (only,) = os.listdir(snapshots)
    with open(os.path.join(snapshots, only, 'manifest.json'), 'rb') as f:
        data = f.read()
    key = b'"snapshotId": "' + only.encode() + b'"'
    if key not in data:
        raise SystemExit(f'{only}: no snapshotId in its manifest')
    newest = datetime.datetime.strptime(only, '%Y-%m-%dT%H-%M-%S.%fZ')
    for k in range(1, count + 1):
        t = newest - datetime.timedelta(hours=k)
        snapshot_id = t.strftime('%Y-%m-%dT%H-%M-%S.') + f'{t.microsecond // 1000:03d}Z'
        write(os.path.join(snapshots, snapshot_id, 'manifest.json'),
              data.replace(key, b'"snapshotId": "' + snapshot_id.encode() + b'"', 1))


def measure(out, err, command):
    start = time.monotonic()
    with open(out, 'wb') as o, open(err, 'wb') as e:
        rc = subprocess.call(command, stdin=subprocess.DEVNULL, stdout=o, stderr=e)
    seconds = time.monotonic() - start
    # The largest resident size of any process this one waited for: the program (Wine runs
    # it in the loader's own process), not the Wine server, which is no child of ours.
    maxrss_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    print(f'seconds={seconds:.3f} maxrss_mb={maxrss_mb:.1f} rc={rc}')


def main(argv):
    command = argv[1]
    if command == 'source':
        source_tree(argv[2])
    elif command == 'many':
        many_tree(argv[2], int(argv[3]))
    elif command == 'new':
        new_tree(argv[2], int(argv[3]), int(argv[4]))
    elif command == 'fill':
        fill_store(argv[2], int(argv[3]))
    elif command == 'unfill':
        unfill_store(argv[2], argv[3])
    elif command == 'tree':
        small_tree(argv[2], int(argv[3]))
    elif command == 'wide':
        wide_folder(argv[2], int(argv[3]))
    elif command == 'history':
        history(argv[2], int(argv[3]))
    elif command == 'measure':
        measure(argv[2], argv[3], argv[4:])
    else:
        raise SystemExit(f'unknown command {command}')


if __name__ == '__main__':
    main(sys.argv)
