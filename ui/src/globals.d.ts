// The maker's web site host, fixed at build time.
declare const __SITE_HOST__: string;
