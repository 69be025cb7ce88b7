# Mounts the simulated root's own file systems, all from this one program (starting a program
# per mount is what would cost time). simmac/enter runs it inside the run's namespaces:
#   perl mounts.pl MACHINE ROOT [OVERLAY-OPTIONS [FOLDER...]]
# MACHINE is the shell's $HOSTTYPE (it chooses the mount system call's number). With
# OVERLAY-OPTIONS, ROOT first becomes an overlay with those options, in which the FOLDERs are
# then made. Then: a fresh /proc (the run's own processes), /proc/sys read-only, a fresh
# read-only /sys, this machine's /dev with a /dev/shm of its own, and loopback up.
# No modules, not even strict and warnings: loading them would cost more than the mounts.
my ($machine, $root, $overlay, @folders) = @ARGV;
die "usage: mounts.pl MACHINE ROOT [OVERLAY-OPTIONS [FOLDER...]]\n" unless defined $root;

my ($MS_RDONLY, $MS_NOSUID, $MS_NODEV, $MS_NOEXEC, $MS_REMOUNT, $MS_BIND, $MS_REC) =
    (1, 2, 4, 8, 32, 4096, 16384);
my %mount_call = (x86_64 => 165, aarch64 => 40, riscv64 => 40, loongarch64 => 40,
    i386 => 21, i486 => 21, i586 => 21, i686 => 21, arm => 21, armv7l => 21);
my $mount_call = $mount_call{$machine};
unless (defined $mount_call) {
    require 'syscall.ph';
    $mount_call = SYS_mount();
}

# mount(2); undef for a null pointer. Arguments are copied: the call needs writable strings.
sub mount_fs {
    my ($source, $target, $type, $flags, $data) = @_;
    my @pointers = map { defined $_ ? "$_" : 0 } $source, $target, $type;
    my $options = defined $data ? "$data" : 0;
    return syscall($mount_call, @pointers, $flags + 0, $options) == 0;
}

sub must_mount {
    my ($what, @arguments) = @_;
    mount_fs(@arguments) or die "simmac/enter: cannot mount $what: $!\n";
}

if (defined $overlay && $overlay ne '') {
    mount_fs('simmac', $root, 'overlay', 0, $overlay) or do {
        print STDERR "simmac/enter: cannot mount the overlay over /: $!\n";
        exit 70;
    };
    for my $folder (@folders) {
        mkdir "$root/$folder" or die "simmac/enter: cannot make $root/$folder: $!\n";
    }
}

my $fresh = $MS_NOSUID | $MS_NODEV | $MS_NOEXEC;
must_mount('/proc', 'proc', "$root/proc", 'proc', $fresh, undef);
must_mount('/proc/sys', "$root/proc/sys", "$root/proc/sys", undef, $MS_BIND, undef);
must_mount('/proc/sys read-only', undef, "$root/proc/sys", undef,
    $MS_REMOUNT | $MS_BIND | $MS_RDONLY, undef);
unless (mount_fs('sysfs', "$root/sys", 'sysfs', $MS_RDONLY | $fresh, undef)) {
    # Where a fresh sysfs is refused (a user namespace without its own network), this
    # machine's, read-only.
    system('mount', '--rbind', '/sys', "$root/sys") == 0 &&
        system('mount', '-o', 'remount,bind,ro', "$root/sys") == 0
        or die "simmac/enter: cannot mount /sys\n";
}
must_mount('/dev', '/dev', "$root/dev", undef, $MS_BIND | $MS_REC, undef);
must_mount('/dev/shm', 'simmac', "$root/dev/shm", 'tmpfs', 0, 'mode=1777');

# Loopback up (SIOCGIFFLAGS, SIOCSIFFLAGS on an AF_INET datagram socket; IFF_UP); where that
# fails, by iproute2.
my $up = 0;
if (socket(my $socket, 2, 2, 0)) {
    my $request = pack('a16 x24', 'lo');
    if (ioctl($socket, 0x8913, $request)) {
        my $flags = unpack('x16 s', $request) | 1;
        $up = ioctl($socket, 0x8914, pack('a16 s x22', 'lo', $flags)) ? 1 : 0;
    }
}
unless ($up) {
    open(my $saved, '>&', \*STDERR) && open(STDERR, '>', '/dev/null');
    $up = system('ip', 'link', 'set', 'lo', 'up') == 0;
    open(STDERR, '>&', $saved) if $saved;
    $up or die "simmac/enter: cannot bring up loopback (ip, from iproute2, is required)\n";
}
exit 0;
