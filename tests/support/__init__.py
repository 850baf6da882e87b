"""What the suites and the benchmark share, found through PYTHONPATH=tests
(CTest and scripts/lib/common.sh set it): each module does one job."""
